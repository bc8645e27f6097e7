#pragma once

// How often texts that change with every message (the display's added lines, the status bar's
// counts) reach the screen at most. Twenty times a second still reads as live, and a receiver
// left open all day beside a chatty device pays for every frame. Both use the same pace so that
// their changes land in one repaint.
constexpr int StreamFrameIntervalMs = 50;
