/*
 * Finds the built distribution in the folder beside the executable's own.
 */
#include "DistCopy.h"

#include "TestUtil.h"

namespace uitest {

std::wstring BuiltDistFolder()
{
    return nvtest::ExeDir() + L"..\\dist\\";
}

} // namespace uitest
