// The settings folder every test program runs with: private, never the user's own.
#pragma once

#include "support/TestSupport.h"

#include <cstdlib>

namespace testsupport {

// Points XDG_CONFIG_HOME into a fresh temporary tree while it lives, so that
// no test touches the settings of the person running the tests.
class PrivateConfigHome {
public:
    PrivateConfigHome()
    {
#if defined(_WIN32)
        ::_putenv_s("XDG_CONFIG_HOME", home_.path("config").c_str());
#else
        ::setenv("XDG_CONFIG_HOME", home_.path("config").c_str(), 1);
#endif
    }
    bool valid() const
    {
        return !home_.root().empty();
    }

private:
    TempTree home_;
};

} // namespace testsupport
