#pragma once
// ERegistryException: a stored setting that cannot be read or written, raised for the Qt front end's error handling.

#include "core/uRegistryFunctions.h"

#include <optional>
#include <stdexcept>

// Raised when a stored value exists but cannot be read or written as asked;
// the text names the value ("Invalid data type for 'CheckBox1'"). Handlers
// run through RunGuarded, which shows it in the program's error box.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises the error of a core registry call, when it has one.
void RaiseRegError(const std::optional<core::RegError> &error);
