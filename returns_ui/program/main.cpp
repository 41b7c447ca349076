// The tax-return program Duvedoredi.
#include "returns_ui/Main.h"

int main(int argc, char** argv)
{
    return returns_ui::DuvedorediMain(argc, argv);
}
