// Making a finding of a check: `Check` (lint.h) picks its row of the
// check table, and the finding takes its name and severity from that row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lint.h"

// A finding of `check` at `offset`, over `length` bytes (0: a place only).
// A check that leaves the rest of its line unread marks the finding so.
Diagnostic Finding(Check check, uint32_t offset, std::string message, size_t length = 0);
