// Checks the version resource of the plug-in with the Windows version API.
#pragma once

void CheckVersionResource(const char* dll_path);
