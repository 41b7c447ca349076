// The SQL-server pages inside the wizard: which page each step shows, when
// it is filled, what leaving it does and what "Befejezés" does on it.

#include "maintenance/Main.h"
#include "maintenance/SQLServerPages.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace maintenance
{

namespace
{

// Fills the page on entering, or only when coming forward (back from a later
// step keeps what was typed).
template <class Page> std::function<bool(bool)> entering(Page* page, bool ForwardOnly = false)
{
    return [page, ForwardOnly](bool Forward) {
        if (Forward || !ForwardOnly) page->Enter();
        return true;
    };
}

template <class Page> std::function<bool(bool)> leaving(Page* page)
{
    return [page](bool) {
        page->Leave();
        return true;
    };
}

} // namespace

TWizardPage MakeServerPage(int Step, QWidget* Parent, TKarbantartasAdatok& Job, QPushButton* SaveAndStart)
{
    TWizardPage p;
    switch (Step) {
    case wsConfig: {
        auto* page = new TConfigProgramPage(Job, Parent);
        // The window's own button saves and starts; the page's stays hidden.
        page->MentesBezarasInditasButton->hide();
        if (SaveAndStart)
            QObject::connect(SaveAndStart, &QPushButton::clicked, page, [page] {
                page->MentesBezarasInditasButton->click();
            });
        p.Widget = page;
        p.Focus = page->ConfigIPEdit;
        p.Enter = entering(page, true);
        p.Leave = leaving(page);
        p.Finish = [page] { return page->SaveConfigPage(); };
        break;
    }
    case wsDatabaseUpdate: {
        auto* page = new TUpdateDatabasePage(Job, Parent);
        p.Widget = page;
        p.Focus = page->DBUpdateFileNameEdit;
        p.Enter = entering(page);
        break;
    }
    case wsPasswords: {
        auto* page = new TChangePasswordPage(Job, Parent);
        p.Widget = page;
        p.Focus = page->FBConfigPasswordEdit;
        p.Enter = entering(page);
        break;
    }
    case wsSetup: {
        auto* page = new TSetupProgramPage(Parent);
        p.Widget = page;
        p.Enter = entering(page, true);
        p.Finish = [page] {
            page->ApplySetupPage();
            return true;
        };
        break;
    }
    case wsLog: {
        auto* page = new TViewLogPage(Job, Parent);
        p.Widget = page;
        p.Focus = page->DBLogGrid;
        p.Enter = entering(page);
        // The log view is closed whichever way the wizard leaves.
        p.Leave = leaving(page);
        break;
    }
    default:
        p.Widget = new THibakeresesPage(Parent);
        break;
    }
    return p;
}

} // namespace maintenance
