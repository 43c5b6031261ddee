#pragma once

// Hands the page manager the makers of the electronic map and the decoder wall.
void RegisterMapWallPages();
