# JUCE's VST2 client as the plug-ins compile it, with changes made at
# configure time on a copy of the system's JUCE; nothing of JUCE is committed
# to this tree.
#
# The plug-in's message thread on Linux (juce_audio_plugin_client/utility/
# juce_LinuxMessageThread.h) looks for a message and, finding none, sleeps
# 1 ms and looks again: a thousand wake-ups a second for as long as a host
# keeps an instance, 2 to 3 % of a core with nothing to do. In the copy it
# waits on JUCE's event loop until there is work: a posted message (JUCE's
# timer thread posts one when a timer is due), an X event, or the stop,
# which sets the exit flag and then writes to a descriptor of the thread's
# own on the same loop, so that unloading and the host-driven loop
# (HostDrivenEventLoop, which stops the thread for each host call that
# drives the editor) never wait for it. A host's call that drives the loop
# from the message thread itself (a call back from inside the host's answer
# to the plug-in) finds the thread running it: it neither stops nor starts
# it (JUCE's stops it and waits for it for ever, and the host hangs).
#
# The wrapper (VST/juce_VST_Wrapper.cpp) answers the host as VST 2.4 defines
# it where JUCE does not:
# - effClose with the editor still open closes the editor as effEditClose
#   does, on the host's thread with the message thread stopped. JUCE's
#   deletes it later, from the host's thread while the message thread runs
#   the window's timers: the host crashed in about one close in five.
# - effKeysRequired answers 0 when the editor wants the keyboard (JUCE
#   answers 1, which says it does not), and effGetTailSize answers 1, "no
#   tail", for a processor without one (JUCE's 0 says "unknown").
# - A null pointer from the host where a call would read or write through
#   it is refused, and so is a SysEx event without its bytes; the host's
#   fault, but a crash is laid at the plug-in's door.
# - The editor's own resize of its window, made after it has told the host
#   its new size, has been carried out by the X server before the call
#   returns to the host (a round trip). The server serves its connections
#   in turn, and a connection that draws much, as this one does, waits
#   behind the others: a resize sent earlier on this connection was at
#   times carried out after one that the host made later on its own. The
#   window was left at the plug-in's older size and the host's frame at the
#   new one; the plug-in, finding its window at the size it already had,
#   had nothing to answer, and the two stayed apart until the next resize.
# The rest of the client is JUCE's.
#
# The wrapper includes the thread's header by a path relative to itself, so
# the wrapper and the unit that includes it are copied as well, beside the
# changed header, with the wrapper's other relative includes pointed at the
# system's module. The copies replace the system's VST2 unit among the
# sources of JUCE's juce_audio_plugin_client_VST target, which every VST2
# plug-in built here links.

# Replaces `from` in the text of `file_name` (found once in the JUCE this was
# made for); a JUCE that no longer has that text stops the configure.
function(vorlix_juce_client_replace text_var file_name from to)
    string(FIND "${${text_var}}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "JUCE ${JUCE_VERSION}: ${file_name} no longer holds the text that "
            "cmake/JucePluginClient.cmake changes:\n${from}\n"
            "Check that change in this JUCE by hand and update it.")
    endif()
    string(REPLACE "${from}" "${to}" result "${${text_var}}")
    set(${text_var} "${result}" PARENT_SCOPE)
endfunction()

# Writes a generated file; configure_file(COPYONLY) rewrites only on change,
# so that configuring anew never forces the plug-ins to compile again.
function(vorlix_juce_client_write path text)
    get_filename_component(name "${path}" NAME)
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${name}.tmp" "${text}")
    configure_file("${CMAKE_CURRENT_BINARY_DIR}/${name}.tmp" "${path}" COPYONLY)
endfunction()

function(vorlix_use_mended_juce_vst2_client out_folder)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(client "${modules}/juce_audio_plugin_client")
    set(unit_file "${client}/juce_audio_plugin_client_VST2.cpp")
    set(wrapper_file "${client}/VST/juce_VST_Wrapper.cpp")
    set(thread_file "${client}/utility/juce_LinuxMessageThread.h")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${unit_file}" "${wrapper_file}" "${thread_file}")

    # The thread's header.
    file(READ "${thread_file}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    set(name "juce_LinuxMessageThread.h")
    vorlix_juce_client_replace(text ${name} "#if JUCE_LINUX || JUCE_BSD\n"
        "#if JUCE_LINUX || JUCE_BSD\n\n#include <sys/eventfd.h>\n#include <unistd.h>\n")
    vorlix_juce_client_replace(text ${name}
        "    MessageThread() : Thread (\"JUCE Plugin Message Thread\")\n    {\n        start();"
        "    MessageThread() : Thread (\"JUCE Plugin Message Thread\")\n    {
        // stop() writes to wakeFd; reading it here makes it wait again.
        LinuxEventLoop::registerFdCallback (wakeFd, [] (int fd) { eventfd_t count; eventfd_read (fd, &count); });
        start();")
    vorlix_juce_client_replace(text ${name}
        "        MessageManager::getInstance()->stopDispatchLoop();\n        stop();\n    }"
        "        MessageManager::getInstance()->stopDispatchLoop();\n        stop();
        LinuxEventLoop::unregisterFdCallback (wakeFd);
        ::close (wakeFd);\n    }")
    vorlix_juce_client_replace(text ${name} "    void start()\n    {\n"
        "    void start()\n    {
        // Running already when a host's call comes on this thread (see stop).
        if (getThreadId() == Thread::getCurrentThreadId())
            return;\n\n")
    vorlix_juce_client_replace(text ${name} "    void stop()\n    {\n"
        "    void stop()\n    {
        // A host's call that comes on this very thread, from inside a call
        // of the plug-in's to the host (a host answering the news that its
        // display wants updating by calling the editor), drives the loop
        // already: stopping the thread from itself would wait for ever.
        if (getThreadId() == Thread::getCurrentThreadId())
            return;\n\n")
    vorlix_juce_client_replace(text ${name}
        "        signalThreadShouldExit();\n        stopThread (-1);"
        "        signalThreadShouldExit();
        // Ends the thread's wait at once (the quit message may have been
        // taken before the flag was set, and no message is posted after it).
        eventfd_write (wakeFd, 1);
        stopThread (-1);")
    vorlix_juce_client_replace(text ${name}
        "            if (! dispatchNextMessageOnSystemQueue (true))\n                Thread::sleep (1);"
        "            // Sleeps until a message, an X event or stop()'s wake. Without
            // a descriptor to wake it by, it looks now and then instead.
            if (wakeFd >= 0)
                dispatchNextMessageOnSystemQueue (false);
            else if (! dispatchNextMessageOnSystemQueue (true))
                Thread::sleep (1);")
    vorlix_juce_client_replace(text ${name} "    WaitableEvent threadInitialised;\n"
        "    WaitableEvent threadInitialised;\n    const int wakeFd = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);\n")
    vorlix_juce_client_write("${out_folder}/juce_audio_plugin_client/utility/${name}" "${text}")

    # The wrapper, which includes the header above by its relative path and
    # every other header of the client from the system's module.
    file(READ "${wrapper_file}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    set(name "juce_VST_Wrapper.cpp")

    # effClose with the editor open: as effEditClose, with the message
    # thread stopped before the wrapper's own timer stops.
    vorlix_juce_client_replace(text ${name}
        "        // Note: most hosts call this on the UI thread, but wavelab doesn't, so be careful in here.
        stopTimer();

        if (MessageManager::getInstance()->isThisTheMessageThread())
            deleteEditor (false);
"
        "       #if JUCE_LINUX || JUCE_BSD
        // The editor still open goes as effEditClose closes it: on this, the
        // host's, thread with the plug-in's message thread stopped, so that
        // none of its window's timers runs while the window goes. Without
        // an editor the thread runs on undisturbed.
        if (editorComp != nullptr)
        {
            SharedResourcePointer<HostDrivenEventLoop> hostDrivenEventLoop;
            stopTimer();
            deleteEditor (false);
        }
        else
        {
            stopTimer();
        }
       #else
        // Note: most hosts call this on the UI thread, but wavelab doesn't, so be careful in here.
        stopTimer();

        if (MessageManager::getInstance()->isThisTheMessageThread())
            deleteEditor (false);
       #endif
")

    # The host's null pointers, refused before any handler reads or writes
    # through them.
    vorlix_juce_client_replace(text ${name}
        "        if (hasShutdown)
            return 0;

        switch (opCode)
"
        "        if (hasShutdown)
            return 0;

        // A host's null pointer where the call reads or writes through one
        // (a name, a rectangle, a chunk, an event list, pin properties, a
        // question, speaker arrangements): refused.
        if (args.ptr == nullptr)
        {
            switch (opCode)
            {
                case Vst2::effSetProgramName:
                case Vst2::effEditGetRect:
                case Vst2::effGetChunk:
                case Vst2::effProcessEvents:
                case Vst2::effGetInputProperties:
                case Vst2::effGetOutputProperties:
                case Vst2::effCanDo:
                case Vst2::effGetSpeakerArrangement:
                    return 0;
                default:
                    break;
            }
        }

        if (opCode == Vst2::effGetSpeakerArrangement && args.value == 0)
            return 0;

        switch (opCode)
")

    # A SysEx event without its bytes is left out; the list's other events
    # are taken as JUCE takes them.
    vorlix_juce_client_replace(text ${name}
        "        VSTMidiEventList::addEventsToMidiBuffer ((Vst2::VstEvents*) args.ptr, midiEvents);
        return 1;"
        "        const auto* events = (const Vst2::VstEvents*) args.ptr;

        for (int i = 0; i < events->numEvents; ++i)
        {
            const auto* e = events->events[i];

            if (e == nullptr)
                continue;

            if (e->type == Vst2::kVstMidiType)
            {
                midiEvents.addEvent ((const juce::uint8*) reinterpret_cast<const Vst2::VstMidiEvent*> (e)->midiData,
                                     4, e->deltaFrames);
            }
            else if (e->type == Vst2::kVstSysExType)
            {
                const auto* se = reinterpret_cast<const Vst2::VstMidiSysexEvent*> (e);

                if (se->sysexDump != nullptr && se->dumpBytes > 0)
                    midiEvents.addEvent ((const juce::uint8*) se->sysexDump, (int) se->dumpBytes, e->deltaFrames);
            }
        }

        return 1;")

    # No tail is 1 sample; 0 tells the host that the length is unknown.
    vorlix_juce_client_replace(text ${name}
        "                result = static_cast<int32> (tailSeconds * sampleRate);
"
        "                result = static_cast<int32> (tailSeconds * sampleRate);

            if (result == 0)
                result = 1;
")

    # VST 2.4: 0 when the editor wants the keyboard, 1 when it does not.
    vorlix_juce_client_replace(text ${name}
        "        return (JucePlugin_EditorRequiresKeyboardFocus != 0) ? 1 : 0;"
        "        return (JucePlugin_EditorRequiresKeyboardFocus != 0) ? 0 : 1;")
    # The editor's own resize, carried out by the server before the host
    # can size the window again (see above).
    vorlix_juce_client_replace(text ${name}
        "            X11Symbols::getInstance()->xResizeWindow (display, (Window) getWindowHandle(),
                                                      static_cast<unsigned int> (rect.right - rect.left),
                                                      static_cast<unsigned int> (rect.bottom - rect.top));
"
        "            X11Symbols::getInstance()->xResizeWindow (display, (Window) getWindowHandle(),
                                                      static_cast<unsigned int> (rect.right - rect.left),
                                                      static_cast<unsigned int> (rect.bottom - rect.top));

            // Carried out before the host, on a connection of its own, can
            // size the window again: queued behind this connection's
            // drawing, the older size could be carried out last.
            X11Symbols::getInstance()->xSync (display, False);
")

    set(thread_include "#include \"../utility/juce_LinuxMessageThread.h\"")
    vorlix_juce_client_replace(text ${name} "${thread_include}\n" "@thread_include@\n")
    string(REGEX REPLACE "#include \"\\.\\./utility/(juce_[A-Za-z]+\\.h)\"\n"
        "#include <juce_audio_plugin_client/utility/\\1>\n" text "${text}")
    string(FIND "${text}" "#include \"../" relative_left)
    if(NOT relative_left EQUAL -1)
        message(FATAL_ERROR "JUCE ${JUCE_VERSION}: ${name} includes a header by a relative path that "
            "cmake/JucePluginClient.cmake does not map: check the copy's includes by hand.")
    endif()
    string(REPLACE "@thread_include@" "${thread_include} // the copy beside this one" text "${text}")
    vorlix_juce_client_write("${out_folder}/juce_audio_plugin_client/VST/${name}" "${text}")

    # The unit that includes the wrapper, unchanged (the check finds the
    # include that the copy beside it answers).
    file(READ "${unit_file}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    vorlix_juce_client_replace(text juce_audio_plugin_client_VST2.cpp
        "#include \"VST/juce_VST_Wrapper.cpp\"" "#include \"VST/juce_VST_Wrapper.cpp\"")
    set(copied_unit "${out_folder}/juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp")
    vorlix_juce_client_write("${copied_unit}" "${text}")

    get_target_property(target juce::juce_audio_plugin_client_VST ALIASED_TARGET)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FIND sources "${unit_file}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "JUCE ${JUCE_VERSION}: ${target} no longer compiles ${unit_file}: "
            "check how cmake/JucePluginClient.cmake puts its copy in its place.")
    endif()
    list(REMOVE_AT sources ${at})
    list(INSERT sources ${at} "${copied_unit}")
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()
