// The notices a closing instance leaves for the next one to show live in
// the settings folder, which each test has afresh, but where even that file
// cannot be written they stay in the process's memory: a test that closes
// an instance whose files could not be written would hand its notice to the
// next test's first editor (a caption other than ON-LINE, a notice too
// many). Each test starts without any; a test of those notices leaves and
// reads them within itself.
#include "core/ClosingNotices.h"

#include <gtest/gtest.h>

namespace notices_left_at_close
{
namespace
{
class ForgetNoticesLeftAtClose : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override
    {
        for (const auto reader : {ClosingNotices::Reader::statusLine, ClosingNotices::Reader::library})
            ClosingNotices::forget (reader, ClosingNotices::waiting (reader), SharedFile::waitFor (0));
    }
};

[[maybe_unused]] const bool installed = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new ForgetNoticesLeftAtClose);
    return true;
}();
} // namespace
} // namespace notices_left_at_close
