// The notices a closing instance leaves for the next one to show are kept
// for the whole process: a test that closes an instance whose files could
// not be written would hand its notice to the next test's first editor (a
// caption other than ON-LINE, a notice too many). Each test starts without
// any; a test of those notices leaves and reads them within itself.
#include "core/SharedFile.h"

#include <gtest/gtest.h>

namespace notices_left_at_close
{
namespace
{
class ForgetNoticesLeftAtClose : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { SharedFile::takeNoticesForNextOpening(); }
};

[[maybe_unused]] const bool installed = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new ForgetNoticesLeftAtClose);
    return true;
}();
} // namespace
} // namespace notices_left_at_close
