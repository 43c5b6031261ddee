#pragma once

// Hands the page manager the maker of the device configuration host (function 13).
void RegisterDeviceConfigHost();
