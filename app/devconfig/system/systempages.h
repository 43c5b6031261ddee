#pragma once

// Hands the configuration host the makers of the device's own pages, by panel button id.
void RegisterSystemConfigPages();
