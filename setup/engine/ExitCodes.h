#pragma once
// Exit codes of a silent run ("-s"). Deployment scripts start the program
// unattended and read its outcome from the exit code alone; the details go
// to the install log (PlainBox, InstallLog). A window-mode start ends with 0
// as before. 3 is left to the failed assertion, which ends the process with it (its
// text, too, goes to the install log in a silent run).

enum SilentExitCode {
    kExitDone = 0,             // everything asked for was done
    kExitAppFailed = 1,        // an application's setup or removal failed; the others ran
    kExitRestartPending = 2,   // refused: a restart from an earlier run is pending
    kExitUnsupportedBoard = 4, // refused: the board is not one the suite supports
    kExitNotInstalled = 5,     // uninstall: nothing of the suite is installed to remove
    kExitToolsRunning = 6,     // refused: the suite's running tools could not be closed
    kExitOtherInstance = 7,    // refused: another Setup.exe is running
    kExitUnexpectedError = 8,  // stopped by an unexpected error; the install log says which
    kExitFolderRefused = 9     // refused: a folder the program must use cannot be expressed in
                               // the system's code page, is reached through a link, or (the
                               // suite's folders in ProgramData) belongs to another account
};
