/*
 * Checks translation between languages by text position, and the containers that hold report
 * columns, blocks and page settings. A text is looked up in the base language and its index picks
 * the text in the current one, so the languages must list their texts in the same order. The
 * layout tests fix the defaults, the results for bad indexes, and what Assign and Clear carry over
 * or keep.
 */
#include "output/ListaFormatumUnit.h"
#include "output/TalvexLanguageUnit.h"
#include "output/TalvexReportUnit.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace output;

TEST(TalvexLanguages, TranslateByPositionInTheBaseLanguage)
{
    TTalvexLanguages langs;
    // This pointer is used again after the second Add, so growing the list must not move the
    // languages.
    TTalvexLanguage* en = langs.Add(QStringLiteral("EN"), QStringLiteral("English"));
    TTalvexLanguage* hu = langs.Add(QStringLiteral("HU"), QStringLiteral("Magyar"));
    hu->AddText(QStringLiteral("Név"), QStringLiteral("name"));
    hu->AddText(QStringLiteral("Cím"), QStringLiteral("addr"));
    en->AddText(QStringLiteral("Name"), QStringLiteral("n"));
    en->AddText(QStringLiteral("Address"), QStringLiteral("a"));
    langs.SelectBaseLanguage(QStringLiteral("magyar"));
    EXPECT_EQ(langs.BaseIndex(), 1);
    langs.SetCurrentIndex(0);
    // Cím is text 1 of the base language, so the answer is text 1 of the English list, Address.
    EXPECT_EQ(langs.Translate(QStringLiteral("Cím")), QStringLiteral("Address"));
    EXPECT_EQ(langs.Translate(QStringLiteral("cím")), QStringLiteral("Address"));
    // A text missing from the base language gives an empty string, not the text itself.
    EXPECT_EQ(langs.Translate(QStringLiteral("Irányítószám")), QString());
    EXPECT_EQ(langs.TranslateKey(QStringLiteral("A")), QStringLiteral("Address"));
    EXPECT_EQ(langs.TranslateKey(QStringLiteral("addr")), QString()); // only the current language's keys
    langs.SetCurrentIndex(1);
    // With the base language current, a text comes back unchanged even if it is not listed.
    EXPECT_EQ(langs.Translate(QStringLiteral("bármi")), QStringLiteral("bármi"));
    langs.SelectBaseLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(langs.BaseIndex(), 1);
    EXPECT_EQ(langs.IndexOfIdent(QStringLiteral("hu")), 1);
    // This lookup respects case, unlike SelectBaseLanguage, which accepted the same spelling.
    EXPECT_EQ(langs.IndexOfName(QStringLiteral("magyar")), -1);
    // A bad index is accepted here and raises when the current language is requested.
    langs.SetCurrentIndex(5);
    EXPECT_THROW(langs.Current(), platform::Exception);

    TTalvexReport report;
    report.Languages().Add(QStringLiteral("EN"), QStringLiteral("English"));
    report.Languages().Add(QStringLiteral("HU"), QStringLiteral("Magyar"));
    report.Languages().SetCurrentIndex(0);
    // Clear(false) keeps the languages but returns to the base one, so the current index goes from
    // 0 to 1.
    report.Clear(false);
    EXPECT_EQ(report.Languages().BaseIndex(), 1);
    EXPECT_EQ(report.Languages().CurrentIndex(), 1);
    report.Clear(true);
    EXPECT_EQ(report.Languages().Count(), 0);
}

TEST(ListaFormatum, FieldsBlocksAndLayouts)
{
    TListaFormatumFields fields;
    TListaFormatumField& f = fields.NewField();
    EXPECT_EQ(f.Width, 30);
    EXPECT_EQ(f.Row, 1);
    EXPECT_EQ(f.FontStyle, -1);
    EXPECT_FALSE(f.Visible);
    f.FieldName = QStringLiteral("NEV");
    TListaFormatumField out;
    out.FieldName = QStringLiteral("x");
    out.Width = 99;
    // A bad index empties the name and leaves the width alone, so callers must test the name.
    fields.GetField(-1, out);
    EXPECT_TRUE(out.FieldName.isEmpty());
    EXPECT_EQ(out.Width, 99);
    EXPECT_EQ(fields.IndexOf(QStringLiteral("nev")), 0);
    EXPECT_EQ(fields.FieldPtr(1), nullptr);

    TListaFormatum layout;
    EXPECT_EQ(layout.DefaultBlock.Name, QStringLiteral("Alap"));
    layout.Blocks.Add(QStringLiteral("B1"), QStringLiteral("Első"))->Fields.NewField();
    layout.PageInfo.SetOrientation(true);
    TListaFormatum copy;
    copy.Assign(layout);
    ASSERT_EQ(copy.Blocks.Count(), 1);
    EXPECT_EQ(copy.Blocks.Items(0)->Caption, QStringLiteral("Első"));
    EXPECT_EQ(copy.Blocks.Items(0)->Fields.Count(), 1);
    EXPECT_TRUE(copy.PageInfo.Landscape());

    TListaFormatumBlock block(QStringLiteral("X"), QStringLiteral("Saját"));
    // Assigning a block takes over its name but keeps the target's caption.
    block.Assign(*layout.Blocks.Items(0));
    EXPECT_EQ(block.Name, QStringLiteral("B1"));
    EXPECT_EQ(block.Caption, QStringLiteral("Saját"));
    // Clear removes the blocks; the page orientation stays.
    copy.Clear();
    EXPECT_EQ(copy.Blocks.Count(), 0);
    EXPECT_TRUE(copy.PageInfo.Landscape());
}
