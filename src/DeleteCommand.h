#pragma once

#include "platform/Paths.h"

// Removes one file of the result list: clears its attributes, then wipes it
// when "Permanently delete files" is checked at this moment, else deletes it
// plainly. True exactly when no file is found at the path afterwards.
bool RemoveFile(const platform::NativePath &path);
