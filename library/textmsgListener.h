#pragma once

// The answers of the question popup, with the question's message id and
// argument: OK (1201), NO (1200) or Cancel (1202).
class textmsgListener
{
public:
    virtual ~textmsgListener() = default;

    virtual void textMsgOk (int messageId, int arg) = 0;
    virtual void textMsgNo (int messageId, int arg) = 0;
    virtual void textMsgCancel (int messageId, int arg) = 0;
};
