// The page language: pagination, recording, drawing a page image and the PDF
// export of the recorded pages.
#include "FuzzSupport.h"
#include "output/PagePreview.h"
#include "output/TalvexExportUnit.h"
#include "platform/Codecs.h"
#include "platform/StringList.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <exception>

using namespace output;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        platform::TStringList source;
        // The bytes are taken as Windows-1250 text, so the input needs no header or mode byte.
        source.SetText(platform::Decode(fuzzsupport::Bytes(data, size), platform::CodePage::Windows1250));
        TPagePreview pp;
        TPagePreviewPageList pages;
        pp.Paginate(source, pages);
        TTalvexStringPageList recorded;
        // Four pages at most are recorded and drawn, which bounds the time of an input that
        // paginates into many.
        for (int i = 0; i < pages.Count() && i < 4; ++i) {
            platform::TStringList rec;
            pp.RecordPage(*pages.Pages(i), rec);
            recorded.AddPage(rec);
            pp.RenderPage(*pages.Pages(i));
            QImage image(60, 85, QImage::Format_RGB32);
            // Declared after the image and so destroyed first, as Qt requires of a painter and its
            // device.
            QPainter painter(&image);
            // Gets a painter and a rectangle but no page, so it follows RenderPage.
            pp.StretchDraw(painter, QRectF(0, 0, image.width(), image.height()));
        }
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        // Also runs when no page was recorded.
        TPagePreviewPDFExport exporter;
        exporter.ExportToStream(recorded, pdf);
    } catch (const std::exception&) {
    }
    return 0;
}
