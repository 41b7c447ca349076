/*
 * Builds a fixed table of program kinds and answers lookups in it by kind number. The table is
 * filled once, on the first lookup, and is read-only after that. The name functions go through the
 * same row lookup, so a number out of range ends in the empty row there as well.
 */
#include "library/ProgramCatalogue.h"

#include <array>

namespace library
{

namespace
{

using Row = TProgramKindInfo;

// A row's index must equal its Kind, because the lookup goes by position alone. The values are
// positional too and follow the member order of TProgramKindInfo: leaving out a {} in the middle
// would still compile, but would shift every later text into the wrong field.
std::array<Row, MaxProgramKind + 1> BuildCatalogue()
{
    // The accented names, such as "TalvexKettős", are decoded as UTF-8, so the file has to stay
    // saved in that encoding.
    auto u = [](const char* s) { return QString::fromUtf8(s); };
    // Slot 0 is assigned nowhere below and keeps Kind 0 with empty texts; it is the answer for
    // unknown kinds.
    std::array<Row, MaxProgramKind + 1> rows{};
    // kind, product, description, ini, subkey, exe, archive, system db, company db, suffix
    rows[1] = {1, u("TalvexKettős"), u("Kettős könyvviteli program"), u("TalvexKettos.ini"), u("TalvexKettos"),
               u("TalvexKettos.exe"), u("TalvexKettos.ams"), u("BrumalyRendszer.fdb"), u("Brumaly%s.fdb"), {}};
    rows[2] = {2, u("TalvexPénztár"), u("Pénztárkezelő program"), u("TalvexPenztar.ini"), u("TalvexPenztar"),
               u("TalvexPenztar.exe"), u("TalvexPenztar.ams"), u("TalvexPenztarRendszer.fdb"),
               u("TalvexPenztar%s.fdb"), {}};
    rows[3] = {3, u("TalvexSzámlázó"), u("Számlázó program"), u("TalvexSzamlazo.ini"), u("TalvexSzamlazo"),
               u("TalvexSzamlazo.exe"), u("TalvexSzamlazo.ams"), u("TalvexSzamlazoKozos.fdb"),
               u("TalvexSzamlazo%s.fdb"), u("_SZL")};
    rows[4] = {4, u("TalvexBér"), u("Bérszámfejtő, munkaügyi program"), u("TalvexBer.ini"), u("TalvexBer"),
               u("TalvexBer.exe"), u("TalvexBer.ams"), u("TalvexBerKozos.fdb"), u("TalvexBer%s.fdb"), u("_BER")};
    rows[5] = {5, u("TalvexEgyszeres"), u("Egyszeres könyvviteli program"), u("TalvexEgyszeres.ini"),
               u("TalvexEgyszeres"), u("TalvexEgyszeres.exe"), u("TalvexEgyszeres.ams"),
               u("TalvexEgyszeresKozos.fdb"), u("TalvexEgyszeres%s.fdb"), u("_EGY")};
    rows[6] = {6, u("TalvexIntegrált"), u("Integrált rendszer"), u("TalvexIntegralt.ini"), u("TalvexIntegralt"),
               u("TalvexIntegralt.exe"), u("TalvexIntegralt.ams"), u("TalvexIntegraltKozos.fdb"),
               u("TalvexIntegralt%s.fdb"), u("_INT")};
    // Kinds 7 and 8 carry only a backup suffix, so their short and long names come out empty.
    rows[7] = {7, {}, {}, {}, {}, {}, {}, {}, {}, u("_K07")};
    rows[8] = {8, {}, {}, {}, {}, {}, {}, {}, {}, u("_K08")};
    rows[9] = {9, u("TalvexNyomtatvány"), u("Nyomtatványkitöltő program"), u("TalvexNyomtatvany.ini"),
               u("TalvexNyomtatvany"), {}, {}, {}, {}, {}};
    rows[10] = {10, u("Bevallások"), u("Talvex - APEH bevallások"), u("Duvedoredi.ini"), u("Duvedoredi"),
                {}, {}, {}, {}, {}};
    // There is no settings file and no system database here; their {} hold the places, so that
    // "TalvexAmort%s.fdb" lands in CompanyDatabase.
    rows[11] = {11, u("TalvexAmort"), u("Tárgyieszköz-nyilvántartó program"), {}, u("TalvexAmort"),
                u("TalvexAmort.exe"), u("TalvexAmort.ams"), {}, u("TalvexAmort%s.fdb"), u("_AMO")};
    rows[12] = {12, u("TalvexPénzmosás"), u("Pénzmosás elleni nyilvántartó program"), u("TalvexPenzmosas.cfg"),
                u("TalvexPenzmosas"), u("TalvexPenzmosas.exe"), u("TalvexPenzmosas.ams"), {}, {}, {}};
    // The executable is not named after the product here, so it has to be read from the row and
    // not derived from another field.
    rows[13] = {13, u("TalvexKonferencia"), u("Konferencia-nyilvántartó program"), {}, u("TalvexKonferencia"),
                u("Trelmo.exe"), u("TalvexKonferencia.ams"), {}, u("TalvexKonferencia%s.fdb"), u("_KON")};
    rows[14] = {14, u("TalvexOktatás"), u("Tanfolyam nyilvántartó program"), u("TalvexOktatas.ini"),
                u("TalvexOktatas"), u("TalvexOktatas.exe"), u("TalvexOktatas.ams"), {}, u("TalvexOktatas%s.fdb"),
                u("_OKT")};
    rows[15] = {15, u("TalvexPostakönyv"), {}, {}, u("TalvexPostakonyv"), {}, {}, {}, {}, u("_PKV")};
    rows[16] = {16, u("TalvexTárgyi"), u("Tárgyi eszköz nyilvántartó program"), {}, u("TalvexTargyi"),
                u("TalvexTargyi.exe"), u("TalvexTargyi.ams"), {}, {}, {}};
    rows[17] = {17, u("TalvexÚtnyilvántartó"), u("Gépjármű- és útnyilvántartó program"), u("TalvexUtnyilv.cfg"),
                u("TalvexUtnyilv"), u("TalvexUtnyilv.exe"), u("TalvexUtnyilv.ams"), {}, {}, {}};
    rows[18] = {18, u("TalvexÁtutalás"), u("Átutalási megbízás kitöltő program"), u("TalvexAtutalas.cfg"),
                u("TalvexAtutalas"), u("TalvexAtutalas.exe"), u("TalvexAtutalas.ams"), {}, {}, {}};
    rows[19] = {19, u("TalvexFrissítő"), u("Talvex programfrissítő"), {}, {}, u("TalvexFrissito.exe"),
                {}, {}, {}, {}};
    rows[20] = {20, u("Ostrel"), u("Talvex karbantartó"), {}, {}, u("Ostrel"), {}, {}, {}, {}};
    return rows;
}

const std::array<Row, MaxProgramKind + 1>& Catalogue()
{
    // A function-local static is initialised once, even when several threads make the first call,
    // and it is ready for code that runs during the start-up of other globals.
    static const std::array<Row, MaxProgramKind + 1> rows = BuildCatalogue();
    return rows;
}

} // namespace

const TProgramKindInfo& ProgramKindInfo(int Kind)
{
    // The check has to come before the cast: -1 as std::size_t would be a huge index. Both -1 and
    // 21 give slot 0.
    if (Kind < 0 || Kind > MaxProgramKind)
        return Catalogue()[0];
    return Catalogue()[static_cast<std::size_t>(Kind)];
}

QString ProgramKindShortName(int Kind)
{
    return ProgramKindInfo(Kind).ProductName;
}

QString ProgramKindLongName(int Kind)
{
    return ProgramKindInfo(Kind).Description;
}

} // namespace library
