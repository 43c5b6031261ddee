#pragma once

// Hands the configuration host the maker of the network pages, by panel button id.
void RegisterNetworkConfigPages();
