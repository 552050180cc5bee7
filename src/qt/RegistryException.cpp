// ERegistryException: a stored setting that cannot be read or written, raised for the Qt front end's error handling.

#include "qt/RegistryException.h"

void RaiseRegError(const std::optional<core::RegError> &error)
{
    if (error)
        throw ERegistryException(error->message());
}
