#pragma once
// The semantic-version parser lives in common/; this name stays for code that
// still includes it from here.
#include "../../common/semver.h"
