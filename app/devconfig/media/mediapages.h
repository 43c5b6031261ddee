#pragma once

// Hands the configuration host the makers of the alarm, detection, camera and serial
// port pages, by panel button id.
void RegisterMediaConfigPages();
