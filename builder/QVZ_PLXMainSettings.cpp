// The program's settings file: the last inputs of the first three pages.
#include "QVZ_PLXMain.h"

void TForm1::LoadSettings()
{
}

void TForm1::SaveSettings()
{
}
