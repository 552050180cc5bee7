#pragma once
// The reason the system gave for a failed call, and the few reasons the program acts on.

#include <string>

namespace platform {

// A failure as the system reported it: errno on Linux, the Windows error
// code (GetLastError) on Windows. Zero is no failure.
class SystemError {
public:
    SystemError() = default;
    explicit SystemError(int code)
        : code_(code)
    {}

    // The reason of the last failed call on this thread.
    static SystemError last();

    int code() const { return code_; }
    explicit operator bool() const { return code_ != 0; }

    // The name asked for is taken already (a move that will not replace).
    bool nameTaken() const;
    // The name, or a folder on its way, does not exist (or is no folder).
    bool notFound() const;
    // The process or the system has no handle left to give.
    bool outOfHandles() const;

    friend bool operator==(SystemError a, SystemError b) { return a.code_ == b.code_; }

private:
    int code_ = 0;
};

// The system's own text for the reason.
std::string errorText(SystemError error);

} // namespace platform
