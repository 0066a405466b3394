#pragma once
// The board's model type as its WMI library reports it, recorded by an
// install run in the suite's registry key.

// Loads "DrvResource\BoardWmi.dll" beside the program and, when the library
// opens and answers the status of the board device, writes that status as the
// REG_DWORD "Model Type WMI". A missing library, a missing export or any
// answer but 1 leaves the registry alone.
void WriteModelTypeWmi();
