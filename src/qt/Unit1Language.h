#pragma once
// The main window's language choice: listing the language files and applying the chosen one.

#include "core/LanguageList.h"
