#pragma once

// Hands the page manager the makers of the client's own pages: the log, the tours,
// the basic settings and the user accounts.
void RegisterLocalPages();
