// After a run over the simulated Windows (native only): what the run
// obtained is released, whatever failed.
#pragma once

#include <gtest/gtest.h>

#include "standin_control.h"

// Handles and memory blocks as many as before the run; no registry key,
// printer or block lock left.
inline void ExpectEverythingReleased(int handlesBefore, int blocksBefore) {
    EXPECT_EQ(StandinOpenHandles(), handlesBefore);
    EXPECT_EQ(StandinOpenKeys(), 0);
    EXPECT_EQ(StandinOpenPrinters(), 0);
    EXPECT_EQ(StandinLockedBlocks(), 0);
    EXPECT_EQ(StandinLiveBlocks(), blocksBefore);
}
