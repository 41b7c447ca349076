#pragma once

// Program databases of kind 1 (invoicing) as the backup and restore tests
// build them with isql-fb: a company database with foreign keys, a unique
// constraint, plain indexes, the preparing and settings procedures and
// Hungarian text, and a system database with its company list, settings,
// log and a few common tables.

#include "maintenance/tests/MaintenanceTestFiles.h"

#include <QString>

namespace maintenance_tests
{

inline const char* kCompanyDdl = R"(
create table PARTNERTORZS (RID integer not null primary key, NEV varchar(60), ADOSZAM varchar(20),
  constraint UQ_PARTNER_ADOSZAM unique (ADOSZAM));
create table BIZONYLATFEJ (RID integer not null primary key, PARTNERRID integer references PARTNERTORZS(RID),
  SORSZAM varchar(20), LASTDATUM timestamp, OSSZEG numeric(15,2), MEGJEGYZES varchar(16000));
create index IX_BIZFEJ_SORSZAM on BIZONYLATFEJ (SORSZAM);
create table BIZONYLATTETELEK (RID integer not null primary key, FEJRID integer references BIZONYLATFEJ(RID),
  MEGNEVEZES varchar(80), OSSZEG numeric(15,2));
create descending index IX_TETEL_MEGN on BIZONYLATTETELEK (MEGNEVEZES);
create table BEALLITASOK (BELSOKOD integer not null primary key, AZONOSITO varchar(40), USERID integer,
  PROGRAMID integer, ERTEK integer, ERTEKSTRING varchar(250));
create generator BEALLITASOK_GEN;
create table MENTESNAPLO (RID integer, IDOPONT timestamp);
set term ^;
create procedure P_PREPAREMENTES as
begin
  insert into MENTESNAPLO values (1, current_timestamp);
end^
create procedure P_SETBEALLITAS (BELSOKOD integer, AZONOSITO varchar(40), USERID integer, PROGRAMID integer,
  ERTEK integer, ERTEKSTRING varchar(250)) as
begin
  if (exists(select 1 from BEALLITASOK where upper(AZONOSITO) = upper(:AZONOSITO) and coalesce(USERID, 0) = coalesce(:USERID, 0))) then
    update BEALLITASOK set ERTEK = :ERTEK, ERTEKSTRING = :ERTEKSTRING
      where upper(AZONOSITO) = upper(:AZONOSITO) and coalesce(USERID, 0) = coalesce(:USERID, 0);
  else
    insert into BEALLITASOK values (gen_id(BEALLITASOK_GEN, 1), :AZONOSITO, :USERID, :PROGRAMID, :ERTEK, :ERTEKSTRING);
end^
set term ;^
commit;
)";

// The system database of a kind-1 installation with company 1 (Brumaly1.fdb)
// in CEGEK and two common tables.
inline const char* kKind1SystemDdl = R"(
create table CEGEK (KOD integer not null primary key, EV integer, FILEKOD integer, ARCHIVKOD integer,
  CEGNEV varchar(100), ADOSZAM varchar(20), EUADOSZAM varchar(20), FILENEV varchar(255), ALIASNEV varchar(50),
  TOROLT integer);
create generator CEGEK_GEN;
create table LOGTABLE (RID integer, IDOPONT timestamp, USERKOD integer, USERNAME varchar(20),
  COMPUTERNAME varchar(50), SZOVEG varchar(1024));
create table HELYSEGEK (RID integer not null primary key, NEV varchar(40), IRSZ bigint);
create generator HELYSEGEK_GEN;
create table LISTAK (RID integer not null primary key, LISTAGUID varchar(38), ALTIPUS integer, NEV varchar(40));
create generator LISTAK_GEN;
set term ^;
create trigger CEGEK_BI for CEGEK before insert as begin if (new.KOD is null) then new.KOD = gen_id(CEGEK_GEN, 1); end^
create trigger LISTAK_BI for LISTAK before insert as begin if (new.RID is null) then new.RID = gen_id(LISTAK_GEN, 1); end^
set term ;^
commit;
insert into CEGEK values (1, 0, 1, 0, 'Szőlőskerti Borház Kft.', '12345678-2-08', '', 'Brumaly1.fdb', '', 0);
set generator CEGEK_GEN to 1;
insert into HELYSEGEK values (1, 'Győr', 9026);
insert into HELYSEGEK values (2, 'Pécs', 7600);
insert into LISTAK values (1, '{A}', 1000, 'Első lista');
set generator LISTAK_GEN to 1;
)";

// Fills the company database: Partners partners (one renamed to a Hungarian
// name), Documents documents each with two items; Padding characters of text
// per document make a large database.
inline QString companyData(int Partners, int Documents, int Padding = 0)
{
    return QStringLiteral(R"(
set term ^;
execute block as
declare i integer = 1;
begin
  while (i <= %1) do begin
    insert into PARTNERTORZS values (:i, 'Partner ' || :i, '1000' || :i);
    i = i + 1;
  end
  update PARTNERTORZS set NEV = 'Szőlőskerti Borház Kft.' where RID = 1;
  i = 1;
  while (i <= %2) do begin
    insert into BIZONYLATFEJ values (:i, mod(:i, %1) + 1, 'SZ-' || :i, dateadd(:i minute to timestamp '2006-03-15 08:00:00'),
      :i * 1.25, rpad('', %3, 'árvíztűrő tükörfúrógép '));
    insert into BIZONYLATTETELEK values (:i * 2, :i, 'Tétel ' || :i, :i * 0.75);
    insert into BIZONYLATTETELEK values (:i * 2 + 1, :i, 'Tétel ' || :i || '/b', 0.5);
    i = i + 1;
  end
end^
set term ;^
insert into BEALLITASOK values (gen_id(BEALLITASOK_GEN, 1), 'CegCim', 0, 0, 0, 'Győr, Fő tér 1.');
insert into BEALLITASOK values (gen_id(BEALLITASOK_GEN, 1), 'UtolsoMentes', 0, 0, 0, '');
commit;
)")
        .arg(Partners)
        .arg(Documents)
        .arg(Padding);
}

// What a restore must bring back: the row counts of every company table and
// the sum of the amounts, as one line.
inline QString companyFingerprint(const QString& Path)
{
    const QString out =
        isql(Path,
             "set list on;\n"
             "select (select count(*) from PARTNERTORZS) || '/' || (select count(*) from BIZONYLATFEJ)"
             " || '/' || (select count(*) from BIZONYLATTETELEK) || '/' || (select count(*) from BEALLITASOK)"
             " || '/' || (select sum(OSSZEG) from BIZONYLATFEJ) || '/' || (select sum(OSSZEG) from "
             "BIZONYLATTETELEK)"
             " || '/' || (select NEV from PARTNERTORZS where RID = 1)"
             " || '/' || (select ERTEKSTRING from BEALLITASOK where AZONOSITO = 'CegCim') as F from "
             "rdb$database;\n",
             "UTF8");
    const qsizetype at = out.indexOf("F ");
    return at < 0 ? out : out.mid(at + 2).trimmed();
}

// The typical changes made after a backup: rows deleted, a partner renamed, a setting changed.
inline void changeCompany(const QString& Path)
{
    isql(Path,
         "delete from BIZONYLATTETELEK where FEJRID > 5;\n"
         "delete from BIZONYLATFEJ where RID > 5;\n"
         "update PARTNERTORZS set NEV = 'Átnevezett' where RID = 1;\n"
         "update BEALLITASOK set ERTEKSTRING = 'Máshol' where AZONOSITO = 'CegCim';\n"
         "commit;\n",
         "UTF8");
}

// The one value of a query whose column is named V.
inline QString isqlValue(const QString& path, const QString& sql)
{
    const QString out = isql(path, "set list on;\n" + sql + "\n", "UTF8");
    const qsizetype at = out.indexOf("V ");
    return at < 0 ? out : out.mid(at + 2).trimmed();
}

inline int inactiveIndexes(const QString& Path)
{
    const QString out =
        isql(Path, "set list on;\nselect count(*) as N from rdb$indices where rdb$index_inactive = 1;\n");
    const qsizetype at = out.indexOf("N ");
    return at < 0 ? -1 : out.mid(at + 2).trimmed().toInt();
}

} // namespace maintenance_tests
