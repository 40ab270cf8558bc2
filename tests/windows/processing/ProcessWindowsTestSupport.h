#ifndef LF_TESTS_PROCESS_WINDOWS_TEST_SUPPORT_H
#define LF_TESTS_PROCESS_WINDOWS_TEST_SUPPORT_H

// Fixture of the tests that go over every process window as the program opens it: a main window shown, and every
// processing window hidden again at the end (they live as long as the program).

#include <memory>

#include "TestSupport.h"
#include "process/ProcessWindowService.h"
#include "windows/main/MainWindow.h"
#include "windows/main/MainWindowTestSupport.h"
#include "windows/processing/ProcessingWindow.h"

namespace test
{

class ProcessWindowsTest : public ScriptedUiTest
{
protected:
   void SetUp() override
   {
      ScriptedUiTest::SetUp();
      main = ShownMainWindow();
   }

   void TearDown() override
   {
      for ( TProcessingWindow* window : ProcessingWindows )
         window->hide();
      main.reset();
      ScriptedUiTest::TearDown();
   }

   // The processing window of the process, shown by the program's own launch path.
   static TProcessingWindow* OpenWindowOf( const Process& prototype )
   {
      if ( !OpenProcessWindow( prototype ) )
         return nullptr;
      for ( TProcessingWindow* window : ProcessingWindows )
         if ( prototype.IsInterface( window ) && window->isVisible() )
            return window;
      return nullptr;
   }

   std::unique_ptr<TMainWindow> main;
};

} // namespace test

#endif
