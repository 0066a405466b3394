#pragma once
// The main window's checks that use none of its members: whether the suite
// may be installed on this board, and the closing of the suite's running
// tools before a run. The main window derives from this class, so that its
// start-up and its runs call them as TMainForm::IsModelSupported and
// TMainForm::CloseSuiteTools; being static, they run and are tested without a
// window.
//
// IsModelSupported is defined in the ModelCheck unit, CloseSuiteTools in the
// SuiteTools unit.

class TMainFormChecks {
public:
    // True when the board may take the suite: the registry override, the
    // board library, the processor and the base-board name, in that order.
    static bool IsModelSupported();
    // True when the run may go on: the tools were asked to exit, their
    // windows' processes terminated, and neither the suite's main program nor
    // the energy-saving tool's program still runs.
    static bool CloseSuiteTools();

protected:
    TMainFormChecks() = default;
    ~TMainFormChecks() = default;
};
