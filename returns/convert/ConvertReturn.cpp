/*
 * Picks the converter for a return kind and runs it over a company folder. A converter lives for a
 * single call and is handed the warnings pointer when it is made, while folder and docs reach it
 * only through Konvert, whose answer is passed on unchanged.
 */
#include "returns/convert/ConvertReturn.h"

#include "returns/convert/k0608/Form_A0608.h"
#include "returns/convert/k06081/Form_A06081.h"
#include "returns/convert/k06082/Form_A06082.h"
#include "returns/convert/k0658/Form_A0658.h"
#include "returns/convert/k06084/Form_A06084.h"
#include "returns/convert/k0708/Form_A0708Konvert.h"

#include <memory>

namespace returns
{

namespace
{

// The converter of each kind; nullptr for a kind that has none.
std::unique_ptr<TKonvert> createConverter(int kind, TConvertWarnings* warnings)
{
    switch (kind) {
    case 1:
        return std::make_unique<TA0608_Konvert>(warnings);
    case 5:
        return std::make_unique<TA06082_Konvert>(warnings);
    case 6:
        return std::make_unique<TA06084_Konvert>(warnings);
    case 2:
        return std::make_unique<TA06081_Konvert>(warnings);
    case 3:
        return std::make_unique<TA0658_Konvert>(warnings);
    case 7:
        return std::make_unique<TA0708_Konvert>(warnings);
    default:
        return nullptr;
    }
}

} // namespace

// The list repeats the cases of createConverter by hand, so a kind added to one has to be added to
// the other. Kind 4 is in neither.
bool HasConverter(int kind)
{
    return kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 6 || kind == 7;
}

int ConvertReturn(const QString& folder, TDokumentumok& docs, int kind, TConvertWarnings* warnings)
{
    std::unique_ptr<TKonvert> converter = createConverter(kind, warnings);
    if (!converter) return -1;
    return converter->Konvert(folder, docs);
}

} // namespace returns
