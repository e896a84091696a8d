// Counting allocation functions: a test program that links countingallocation.cpp has every
// allocation and release of its own go through them (on Linux a loaded plug-in's too, since it
// takes the C++ runtime from the process; a Windows DLL carries its own).
#pragma once

namespace testing_support {

// The allocations and releases so far.
long allocationCalls() noexcept;

} // namespace testing_support
