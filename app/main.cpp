// Kivrel: the window program.
#include "app/my_app.h"

wxIMPLEMENT_APP(kivrel::MyApp);
