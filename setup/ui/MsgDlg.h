#pragma once
// The program's skinned message box: a borderless window drawn on its
// background picture, with a title, a word-wrapped message, a close button
// and either OK or YES and NO. Callers set the texts and the mode with
// SetMessage, then ShowModal and read the result (mrOk for OK or YES, or
// Return; mrCancel for NO, the close button or Escape).

#include "AppForms.h"
#include "Controls.h"
#include "ExtCtrls.h"
#include "LmButton.h"
#include "LmLabel.h"
#include "SysTypes.h"

#include <cstdint>

enum TMsgDlgMode : int32_t {
    mdOk = 0,     // one OK button
    mdYesNo = 1,  // YES and NO
};

class TMsgDlg : public TForm {
public:
    explicit TMsgDlg(TComponent* AOwner);
    ~TMsgDlg() override;
    const char* ClassName() const override { return "TMsgDlg"; }

    // Texts in the ANSI code page; lays the box out for the mode.
    void SetMessage(const AnsiString& title, const AnsiString& message, TMsgDlgMode mode);

    const AnsiString& GetTitle() const { return m_Title; }
    const AnsiString& GetMessage() const { return m_Message; }
    TMsgDlgMode GetMode() const { return m_Mode; }
    bool IsDragging() const { return m_bDragging; }

    void CloseButtonClick(TObject* Sender);
    void OkButtonClick(TObject* Sender);
    void CancelButtonClick(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void FormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    // The background picture at 0, 0; its bitmap is the buttons' backdrop.
    TImage* Background = nullptr;
    LmButton* CloseButton = nullptr;
    LmButton* OkButton = nullptr;      // OK, or YES
    LmButton* CancelButton = nullptr;  // NO; hidden for mdOk
    LmLabel* TitleLabel = nullptr;
    LmLabel* MessageLabel = nullptr;

protected:
    void CreateParams(TCreateParams& Params) override;

private:
    void CreateBackground();
    void CreateButtons();
    void CreateLabels();
    void UpdateLayout();

    AnsiString m_Message;
    AnsiString m_Title;
    UnicodeString m_YesText;
    UnicodeString m_NoText;
    TMsgDlgMode m_Mode = mdOk;
    bool m_bDragging = false;
    TPoint m_DragStartCursor;
    TPoint m_DragStartPos;
};

// The process's one message box, made right after the main window.
extern TMsgDlg* MsgDlg;
