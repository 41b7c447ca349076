#pragma once

#include "library/UsefulTypesUnit.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include <QLabel>
class QListWidget;
class QToolButton;

// A one-line edit with a small browse button at its right end: the button
// runs a linked file dialog, tells the owner, or opens a drop-down list of
// items with type-ahead. The list's rules (display texts, searches) are plain
// functions of TDialogEditLogic; the edit applies them.
namespace library
{

class TCommonDialog;

struct TDialogEditLogic
{
    // Tabs become " - " when the first one comes after the first character,
    // otherwise they are removed.
    static QString ItemDisplayText(const QString& ItemText);
    // The text an item leaves in the edit when taken: every tab " - ".
    static QString TakenText(const QString& ItemText);
    // The first item whose text (or display text) begins with Text ignoring
    // case; -1 for none (and for an empty Text).
    static int FindPrefix(const TStringPointerList& Items, const QString& Text);

    // Type-ahead in a read-only edit: what Key would make of Text with the
    // caret at CursorPos, or replacing the selection.
    static QString TypedText(const QString& Text, int CursorPos, int SelStart, int SelLength, QChar Key);
    struct TReadOnlySearch
    {
        int ItemIndex;  // the item made current, -1 for none
        QString Text;   // the edit's text afterwards
        int CursorPos;  // the caret afterwards
        bool KeepTyped; // the typed part matched an item
    };
    static TReadOnlySearch ReadOnlyTypeAhead(const TStringPointerList& Items, const QString& Text,
                                             int CursorPos, int SelStart, int SelLength, QChar Key);

    // The folder part of a path (up to and with its last separator, "\" or
    // "/") and whether a file-name part follows it.
    static QString FolderPart(const QString& Path);
    static bool HasFileNamePart(const QString& Path);
};

class TCustomDialogEdit : public QLineEdit
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TCustomDialogEdit* Sender)>;
    using TCustomDialogSelectItem =
        std::function<void(TCustomDialogEdit* Sender, const TStringPointerItem& Item)>;
    using TCanSelectItemEvent =
        std::function<void(TCustomDialogEdit* Sender, const TStringPointerItem& Item, bool& Accept)>;

    explicit TCustomDialogEdit(QWidget* Parent = nullptr);
    ~TCustomDialogEdit() override;

    QToolButton* Button() const { return m_button; }
    TStringPointerList* Items() const { return m_items.get(); }
    // The open list, nullptr when closed.
    QListWidget* DropDownList() const { return m_list; }

    bool ButtonEnabled() const;
    void SetButtonEnabled(bool Value);
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int Value);
    Qt::CursorShape ButtonCursor() const;
    void SetButtonCursor(Qt::CursorShape Value);
    QPixmap Glyph() const;
    void SetGlyph(const QPixmap& Value);

    int DropDownWidth() const { return m_dropDownWidth; }
    void SetDropDownWidth(int Value);
    int DropDownHeight() const { return m_dropDownHeight; }
    void SetDropDownHeight(int Value);
    int DropDownTabWidth() const { return m_dropDownTabWidth; }
    void SetDropDownTabWidth(int Value);
    bool AutoDropDown() const { return m_autoDropDown; }
    void SetAutoDropDown(bool Value) { m_autoDropDown = Value; }
    bool ClickButtonOnDblClick() const { return m_clickButtonOnDblClick; }
    void SetClickButtonOnDblClick(bool Value) { m_clickButtonOnDblClick = Value; }
    QLabel* LabelControl() const { return m_labelControl; }
    void SetLabelControl(QLabel* Value) { m_labelControl = Value; }

    bool DroppedDown() const { return m_list != nullptr; }
    void SetDroppedDown(bool Value);
    // The current item of the open list (-1 for none or when closed).
    int ListItemIndex() const;
    void SetListItemIndex(int Index);

    void* SelectedData() const { return m_selectedData; }
    QString LastText() const { return m_lastText; }

    // Empties the text, the remembered item and the label's caption.
    virtual void Clear();
    // Closes an open list without taking an item, then ButtonClick.
    virtual void ClickButton();
    // Closes the list; accepting takes the current item (or none).
    void CloseUp(bool Accept);

    TNotifyEvent OnButtonClick;
    TCustomDialogSelectItem OnSelectItem;
    TCustomDialogSelectItem OnSelectNone;
    TCanSelectItemEvent OnCanSelectItem;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

protected:
    virtual void ButtonClick();
    // Stands in front of the edit's own event handling; true consumes.
    virtual bool EditWndProc(QEvent* Event);
    virtual void SelectItem();

    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    void buttonPressed();
    void placeButton();
    void openList();
    void closeList();
    void applyListGeometry();
    void showListItem(int Index, bool Remember);
    bool isWritable() const { return !isReadOnly(); }
    bool listEvent(QObject* Watched, QEvent* Event);
    void searchAfterTyping(QChar Key, const QString& TextBefore, int CursorBefore, int SelStart,
                           int SelLength);

    QToolButton* m_button;
    std::unique_ptr<TStringPointerList> m_items;
    QPointer<QListWidget> m_list;
    QPointer<QLabel> m_labelControl;
    void* m_selectedData = nullptr;
    QString m_lastText;
    int m_buttonWidth = 16;
    int m_dropDownWidth = -1;
    int m_dropDownHeight = -1;
    int m_dropDownTabWidth = -1;
    bool m_autoDropDown = false;
    bool m_clickButtonOnDblClick = true;
    bool m_tracking = false;
};

class TCommonDialogEdit : public TCustomDialogEdit
{
    Q_OBJECT
public:
    explicit TCommonDialogEdit(QWidget* Parent = nullptr);
    ~TCommonDialogEdit() override;

    TCommonDialog* Dialog() const { return m_dialog; }
    // Also copies a file dialog's file name into the text.
    void SetDialog(TCommonDialog* Value);

protected:
    void ButtonClick() override;

private:
    QPointer<TCommonDialog> m_dialog;
};

} // namespace library
