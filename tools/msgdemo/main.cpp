// Shows one warning box whose text holds two lines, a bold word and a link,
// then prints the answer. Used to look at the box on a display (xvfb-run).

#include "library/CommonMessages.h"
#include "library/MessageUnit.h"
#include "library/TalvexApplication.h"

#include <cstdio>

int main(int argc, char** argv)
{
    library::TTalvexApplication app(argc, argv);
    library::CreateMessageForm();
    library::ShowWarningMessage(QStringLiteral("A mentés <BOLD>nem</BOLD><NORMAL> készült el.\r\n"
                                               "Részletek: <LINK=https://example.org/mentes>súgó</L>"),
                                library::CaptionWarning);
    std::printf("%d\n", library::MessageForm->result());
    return 0;
}
