// The program entry: the process is prepared, then everything happens in RunApplication.

#include "windows/main/Application.h"

int main( int argc, char** argv )
{
   PrepareProcess();
   LumenforgeApplication app( argc, argv );
   return RunApplication( app, StartUpOptions::FromEnvironment() );
}
