#pragma once

// Hands the page manager the makers of the administration pages.
void RegisterAdminPages();
