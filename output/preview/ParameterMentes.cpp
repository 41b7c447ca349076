/*
 * Keeps named parameter groups as sections of an INI file and offers them in a popup menu. The
 * base class owns the INI object and sets CurrentGroup around its OnSave, OnLoad and OnDelete
 * callbacks, which move the actual values through WriteValue and ReadValue. The menu class adds
 * the items, the dialogs and GroupAction, which tells a callback why it runs. A click goes to
 * GroupClick and from there to SaveNew, Load, Save or DeleteGroup, whose Refresh call reads the
 * sections again and rebuilds the menu.
 */
#include "output/preview/ParameterMentes.h"

#include "output/preview/ModalRunner.h"
#include "platform/StringList.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace output
{

namespace
{
// Lives in the kParameterSection section, which is why no group may take that name.
const QString kDefaultKey = QStringLiteral("DefaultGroupName");
} // namespace

TParametersINIClass::TParametersINIClass(const QString& fileName) : FileName(fileName)
{
    // The folder has to exist before the INI file can be written into it.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    m_ini = std::make_unique<platform::TIniFile>(fileName);
    TParametersINIClass::Refresh();
}

TParametersINIClass::~TParametersINIClass() = default;

bool TParametersINIClass::ValidGroupName(const QString& name)
{
    // A "]" or a line break would end or split the section header.
    return !name.trimmed().isEmpty() && name.trimmed().toUpper() != kParameterSection.toUpper() &&
           !name.contains(QLatin1Char(']')) && !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'));
}

void TParametersINIClass::Refresh()
{
    // Refresh drops the current group, so callers that still need it set it again afterwards, as
    // Save and Load do.
    CurrentGroup.clear();
    platform::TStringList sections;
    m_ini->ReadSections(sections);
    Groups.clear();
    for (int i = 0; i < sections.Count(); ++i)
        if (sections.Strings(i).trimmed().toUpper() != kParameterSection.toUpper()) Groups << sections.Strings(i);
}

void TParametersINIClass::Save(const QString& name, bool makeDefault)
{
    // Has to be set before OnSave, because WriteValue writes nothing without a current group.
    // Saving the default group with makeDefault false also takes the default away from it; the
    // names are compared without regard to case.
    CurrentGroup = name;
    if (OnSave) OnSave(this);
    if (makeDefault)
        SetDefaultGroupName(name);
    else if (GetDefaultGroupName().toUpper() == name.toUpper())
        SetDefaultGroupName(QString());
    m_ini->UpdateFile();
    Refresh();
    CurrentGroup = name;
}

void TParametersINIClass::Load(const QString& name, bool makeDefault)
{
    if (makeDefault)
        SetDefaultGroupName(name);
    else if (GetDefaultGroupName().toUpper() == name.toUpper())
        SetDefaultGroupName(QString());
    // Comes before OnLoad, since it clears CurrentGroup, and without a group ReadValue would hand
    // the callback nothing but default values.
    Refresh();
    CurrentGroup = name;
    if (OnLoad) OnLoad(this);
}

void TParametersINIClass::DeleteGroup(const QString& name)
{
    CurrentGroup = name;
    // The callback runs while the section is still there, so it can read what it needs to clean
    // up, as the preview does with FILENEV.
    if (OnDelete) OnDelete(this);
    CurrentGroup.clear();
    m_ini->EraseSection(name);
    if (GetDefaultGroupName().toUpper() == name.toUpper()) SetDefaultGroupName(QString());
    m_ini->UpdateFile();
    Refresh();
}

void TParametersINIClass::SetDefaultGroupName(const QString& name)
{
    // An empty name removes the key, so no group is the default any more.
    if (name.isEmpty())
        m_ini->DeleteKey(kParameterSection, kDefaultKey);
    else
        m_ini->WriteString(kParameterSection, kDefaultKey, name);
    m_ini->UpdateFile();
}

QString TParametersINIClass::GetDefaultGroupName() const
{
    return m_ini->ReadString(kParameterSection, kDefaultKey, QString());
}

void TParametersINIClass::WriteValue(const QString& key, const QString& value)
{
    if (CurrentGroup.isEmpty()) return;
    m_ini->WriteString(CurrentGroup, key, value);
    m_ini->UpdateFile();
}

QString TParametersINIClass::ReadValue(const QString& key, const QString& defaultValue) const
{
    if (CurrentGroup.isEmpty()) return defaultValue;
    return m_ini->ReadString(CurrentGroup, key, defaultValue);
}

// ---- menu ---------------------------------------------------------------------

TParametersPopupMenuClass::TParametersPopupMenuClass(const QString& fileName, const QString& saveNewCaption)
    : TParametersINIClass(fileName), SaveNewCaption(saveNewCaption), m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("ParametersMenu"));
    // The menu is the context object too, so the connection ends together with it.
    QObject::connect(m_menu.get(), &QMenu::triggered, m_menu.get(), [this](QAction* a) { GroupClick(a); });
    TParametersPopupMenuClass::Refresh();
}

TParametersPopupMenuClass::~TParametersPopupMenuClass() = default;

void TParametersPopupMenuClass::Refresh()
{
    TParametersINIClass::Refresh();
    if (!m_menu) return;
    m_menu->clear();
    const QString def = GetDefaultGroupName().toUpper();
    for (const QString& group : Groups) {
        // The hidden group stays in Groups: SaveNew treats its name as taken, and it counts
        // towards kMaxGroups.
        if (group == HiddenGroup) continue;
        QString caption = group;
        // Qt takes a single & as a shortcut mark, so "A&B" is doubled to "A&&B" to show as typed.
        QAction* item = m_menu->addAction(caption.replace(QLatin1Char('&'), QLatin1String("&&")));
        item->setData(group); // the name, whatever the caption shows
        if (group.toUpper() == def) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
            m_menu->setDefaultAction(item);
        }
    }
    if (Groups.size() < kMaxGroups) {
        m_menu->addSeparator();
        QAction* save = m_menu->addAction(SaveNewCaption);
        save->setObjectName(QStringLiteral("SaveNewItem"));
    }
}

void TParametersPopupMenuClass::Popup(int x, int y, QWidget* control)
{
    Saved = false;
    if (control) {
        // Centres the menu under the control: for a control 100 wide and a menu 160 wide the left
        // edge lies 50 - 80 = -30 from the control's own.
        const QPoint below = control->mapToGlobal(QPoint(control->width() / 2, control->height()));
        m_menu->popup(QPoint(below.x() - m_menu->sizeHint().width() / 2, below.y()));
    } else {
        m_menu->popup(QPoint(x, y));
    }
}

bool TParametersPopupMenuClass::SaveNew(const QString& name, bool makeDefault)
{
    // A taken name gets the first free suffix: with "Lista" and "Lista (1)" present, "Lista" is
    // saved as "Lista (2)". After (99) it gives up.
    QString n = name.trimmed();
    if (!ValidGroupName(n)) return false;
    const auto exists = [this](const QString& candidate) {
        for (const QString& g : Groups)
            if (g.trimmed().toUpper() == candidate.toUpper()) return true;
        return false;
    };
    if (exists(n)) {
        QString free;
        for (int i = 1; i <= 99 && free.isEmpty(); ++i)
            if (!exists(QStringLiteral("%1 (%2)").arg(n).arg(i))) free = QStringLiteral("%1 (%2)").arg(n).arg(i);
        if (free.isEmpty()) return false;
        n = free;
    }
    // Tells the OnSave callback that this is a new group; it goes back to 0 once Save has
    // returned.
    GroupAction = 2;
    Save(n, false);
    Saved = true;
    GroupAction = 0;
    if (makeDefault) SetDefaultGroupName(n);
    Refresh();
    return true;
}

namespace
{

QHBoxLayout* buttonRow(QDialog& dialog)
{
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Mégse [Esc]"), &dialog);
    auto* ok = new QPushButton(QStringLiteral("OK [Enter]"), &dialog);
    for (QPushButton* b : {cancel, ok}) {
        b->setFixedWidth(97);
        // Without focus on the buttons the keyboard stays with the input controls, and Enter still
        // reaches the default button.
        b->setFocusPolicy(Qt::NoFocus);
    }
    cancel->setObjectName(QStringLiteral("CancelButton"));
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(ok);
    return row;
}

} // namespace

void TParametersPopupMenuClass::GroupClick(QAction* item)
{
    if (!item || item->isSeparator()) return;
    QDialog dialog;
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(&dialog);
    auto* defaultBox = new QCheckBox(QStringLiteral("&Alapértelmezett"), &dialog);
    defaultBox->setObjectName(QStringLiteral("DefaultCB"));
    if (item->objectName() == QLatin1String("SaveNewItem")) {
        dialog.setWindowTitle(DialogTitle + QStringLiteral(" mentése"));
        dialog.resize(267, 116);
        layout->addWidget(new QLabel(QStringLiteral("Megnevezés:"), &dialog));
        auto* edit = new QLineEdit(&dialog);
        edit->setObjectName(QStringLiteral("NameEdit"));
        edit->setMaxLength(30);
        layout->addWidget(edit);
        defaultBox->setEnabled(!NoDefault);
        layout->addWidget(defaultBox);
        layout->addLayout(buttonRow(dialog));
        if (RunModal(dialog) == QDialog::Accepted) SaveNew(edit->text(), defaultBox->isChecked() && !NoDefault);
        return;
    }
    // Copied before anything is done, because Refresh clears the menu and may delete the item
    // during Load, Save or DeleteGroup.
    const QString name = item->data().toString().trimmed();
    dialog.setWindowTitle(DialogTitle);
    dialog.resize(205, 149);
    auto* frame = new QFrame(&dialog);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    auto* load = new QRadioButton(QStringLiteral("&Betöltés"), frame);
    auto* save = new QRadioButton(QStringLiteral("&Mentés (módosítás)"), frame);
    auto* remove = new QRadioButton(QStringLiteral("&Törlés"), frame);
    load->setObjectName(QStringLiteral("LoadRB"));
    save->setObjectName(QStringLiteral("SaveRB"));
    remove->setObjectName(QStringLiteral("DeleteRB"));
    load->setChecked(true);
    if (SaveOnly) {
        load->setEnabled(false);
        save->setChecked(true);
    }
    for (QWidget* w : {static_cast<QWidget*>(load), static_cast<QWidget*>(save), static_cast<QWidget*>(remove),
                       static_cast<QWidget*>(defaultBox)})
        inner->addWidget(w);
    // Starts out ticked for the present default, so accepting the dialog as it stands does not
    // take the default away.
    defaultBox->setChecked(!NoDefault && GetDefaultGroupName().toUpper() == name.toUpper());
    defaultBox->setEnabled(!NoDefault);
    layout->addWidget(frame);
    layout->addLayout(buttonRow(dialog));
    if (RunModal(dialog) != QDialog::Accepted || name.isEmpty()) return;
    const bool makeDefault = defaultBox->isChecked() && !NoDefault;
    // A disabled button can still be checked from code, for instance by a modal handler, so
    // SaveOnly is enforced here through isEnabled.
    if (load->isChecked() && load->isEnabled()) {
        GroupAction = 1;
        Load(name, makeDefault);
    } else if (save->isChecked()) {
        GroupAction = 3;
        Save(name, makeDefault);
        Saved = true;
    } else if (remove->isChecked()) {
        GroupAction = 4;
        DeleteGroup(name);
    }
    GroupAction = 0;
    Refresh();
}

} // namespace output
