#pragma once

// Hands the page manager the makers of the playback area's pages (function ids 7, 8
// and 35). Called once where the program is put together.
void RegisterPlaybackPages();
