/*
 * Lets the user add, replace or remove the current filter of a filter editor frame, and load or
 * save that frame's filter set module file. Each showing reads the frame and currentName fields
 * into the edits, and UpdateControls enables the choices that locked, protectedFilter and
 * currentName allow. OK goes through done, which closes the dialog first and then calls Apply, but
 * only when the dialog was visible, the result is Accepted and the dialog is not locked. Loading
 * or saving a module calls Lock, which disables everything except Cancel and relabels it Done.
 */
#include "windows/dialogs/FilterManagerDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "classlib/Exception.h"
#include "platform/FileDialogs.h"
#include "platform/PlainText.h"
#include "platform/Prompter.h"
#include "support/Utils.h"
#include "windows/frames/FilterEditorFrame.h"
#include "windows/main/Application.h"
#include "windows/main/MainWindow.h"

namespace
{

// Filter string for the open and save file dialogs in PickFile.
const char* const FileFilter = "Filter Set Modules (*.lf-fsm)";
// Passed as the default suffix when saving, and appended to an opened name that has no suffix.
const char* const FileExtension = "lf-fsm";

// Every label is a plain-text label carrying an object name.
QLabel* MakeLabel( QWidget* parent, const char* name, const char* text )
{
   auto* label = new platform::PlainLabel( text, parent );
   label->setObjectName( name );
   return label;
}

// Section headings are raised panels built on MakeLabel.
QLabel* MakeCaption( QWidget* parent, const char* name, const char* text )
{
   QLabel* caption = MakeLabel( parent, name, text );
   caption->setFrameShape( QFrame::Panel );
   caption->setFrameShadow( QFrame::Raised );
   return caption;
}

// True while the main window updates controls from code, so handlers can ignore the signals that
// their own setters raise.
bool Updating()
{
   return MainWindow != nullptr && MainWindow->UpdatingControls();
}

// Trimmed of leading and trailing blanks and control characters.
QString Trimmed( const QString& text )
{
   // Strips every character at or below the space code, which includes tab and newline. For
   // example, " \tAB " gives begin 2 and end 4 and returns "AB". An all-blank string returns
   // empty.
   int begin = 0, end = int( text.size() );
   while ( begin < end && text[begin].unicode() <= ' ' )
      ++begin;
   while ( end > begin && text[end - 1].unicode() <= ' ' )
      --end;
   return text.mid( begin, end - begin );
}

} // namespace

TFilterManagerDialog::TFilterManagerDialog( QWidget* owner ) : QDialog( owner )
{
   setObjectName( "FilterManagerDialog" );
   setWindowTitle( "Manage Filters" );
   FilterSetModuleCaption_Panel = MakeCaption( this, "FilterSetModuleCaption_Panel", "  Filter Set Module" );
   CurrentModule_Label = MakeLabel( this, "CurrentModule_Label", "Current module:" );
   CurrentModule_Panel = MakeLabel( this, "CurrentModule_Panel", "" );
   CurrentModule_Panel->setFrameShape( QFrame::Panel );
   CurrentModule_Panel->setFrameShadow( QFrame::Sunken );
   CurrentModule_Panel->setMinimumWidth( 320 );
   LoadFilterSetModule_Button = new QPushButton( "Load filter set module...", this );
   LoadFilterSetModule_Button->setObjectName( "LoadFilterSetModule_Button" );
   SaveFilterSetModule_Button = new QPushButton( "Save current filter set...", this );
   SaveFilterSetModule_Button->setObjectName( "SaveFilterSetModule_Button" );
   CurrentFilterCaption_Panel = MakeCaption( this, "CurrentFilterCaption_Panel", "  Current Filter" );
   CurrentName_Label = MakeLabel( this, "CurrentName_Label", "Current name:" );
   CurrentName_Edit = new QLineEdit( this );
   CurrentName_Edit->setObjectName( "CurrentName_Edit" );
   CurrentName_Edit->setReadOnly( true );
   NewName_Label = MakeLabel( this, "NewName_Label", "New name:" );
   NewName_Edit = new QLineEdit( this );
   NewName_Edit->setObjectName( "NewName_Edit" );
   Add_RadioButton = new QRadioButton( "Add", this );
   Add_RadioButton->setObjectName( "Add_RadioButton" );
   Replace_RadioButton = new QRadioButton( "Replace", this );
   Replace_RadioButton->setObjectName( "Replace_RadioButton" );
   Remove_RadioButton = new QRadioButton( "Remove", this );
   Remove_RadioButton->setObjectName( "Remove_RadioButton" );
   MakeChangesPermanent_CheckBox = new QCheckBox( "Make changes permanent", this );
   MakeChangesPermanent_CheckBox->setObjectName( "MakeChangesPermanent_CheckBox" );
   OK_Button = new QPushButton( "OK", this );
   OK_Button->setObjectName( "OK_Button" );
   OK_Button->setDefault( true );
   Cancel_Button = new QPushButton( "Cancel", this );
   Cancel_Button->setObjectName( "Cancel_Button" );
   Add_RadioButton->setChecked( true );
   MakeChangesPermanent_CheckBox->setChecked( true );

   auto* moduleRow = new QHBoxLayout;
   moduleRow->addWidget( CurrentModule_Label );
   moduleRow->addWidget( CurrentModule_Panel, 1 );
   auto* fileButtons = new QHBoxLayout;
   fileButtons->addWidget( LoadFilterSetModule_Button );
   fileButtons->addWidget( SaveFilterSetModule_Button );
   auto* names = new QGridLayout;
   names->addWidget( CurrentName_Label, 0, 0 );
   names->addWidget( CurrentName_Edit, 0, 1 );
   names->addWidget( NewName_Label, 1, 0 );
   names->addWidget( NewName_Edit, 1, 1 );
   auto* actions = new QHBoxLayout;
   actions->addWidget( Add_RadioButton );
   actions->addWidget( Replace_RadioButton );
   actions->addWidget( Remove_RadioButton );
   actions->addStretch();
   actions->addWidget( MakeChangesPermanent_CheckBox );
   auto* okCancel = new QHBoxLayout;
   okCancel->addStretch();
   okCancel->addWidget( OK_Button );
   okCancel->addWidget( Cancel_Button );
   auto* layout = new QVBoxLayout( this );
   layout->addWidget( FilterSetModuleCaption_Panel );
   layout->addLayout( moduleRow );
   layout->addLayout( fileButtons );
   layout->addWidget( CurrentFilterCaption_Panel );
   layout->addLayout( names );
   layout->addLayout( actions );
   layout->addLayout( okCancel );

   for ( QRadioButton* b : { Add_RadioButton, Replace_RadioButton, Remove_RadioButton } )
      connect( b, &QRadioButton::clicked, this, [this] { RadioButtonClick(); } );
   connect( NewName_Edit, &QLineEdit::editingFinished, this, [this] { NewName_EditExit(); } );
   connect( OK_Button, &QPushButton::clicked, this, [this] { done( QDialog::Accepted ); } );
   connect( Cancel_Button, &QPushButton::clicked, this, [this] { done( QDialog::Rejected ); } );
   connect( LoadFilterSetModule_Button, &QPushButton::clicked, this, [this] { LoadFilterSetModule_ButtonClick(); } );
   connect( SaveFilterSetModule_Button, &QPushButton::clicked, this, [this] { SaveFilterSetModule_ButtonClick(); } );
}

void TFilterManagerDialog::showEvent( QShowEvent* event )
{
   // The title gets the frame's parent form caption; with no frame, no form or an empty caption it
   // stays "Manage Filters".
   QWidget* parentForm = frame != nullptr ? FindParentForm( frame ) : nullptr;
   const QString parentCaption = parentForm != nullptr ? parentForm->windowTitle().trimmed() : QString();
   setWindowTitle( parentCaption.isEmpty() ? QString( "Manage Filters" ) : "Manage Filters: " + parentCaption );
   ShowModulePath();
   // currentName is converted as Latin-1 here and converted back with toLatin1 in Apply, so names
   // keep only Latin-1 characters.
   CurrentName_Edit->setText( QString::fromLatin1( currentName.c_str() ) );
   NewName_Edit->setText( QString::fromLatin1( currentName.c_str() ) );
   // locked is cleared on every showing, before UpdateControls and done read it.
   locked = false;
   UpdateControls();
   QDialog::showEvent( event );
}

void TFilterManagerDialog::ShowModulePath()
{
   // The path is empty when no frame is set.
   const QString path = frame != nullptr ? QString::fromStdString( frame->module.FilePath() ) : QString();
   // The path is elided in the middle to the panel's content width minus 32 pixels, and never to
   // less than 0. The tooltip keeps the full path.
   const int room = std::max( 0, CurrentModule_Panel->contentsRect().width() - 32 );
   CurrentModule_Panel->setText( " " + CurrentModule_Panel->fontMetrics().elidedText( path, Qt::ElideMiddle, room ) );
   CurrentModule_Panel->setToolTip( platform::PlainToolTip( path ) );
}

void TFilterManagerDialog::UpdateControls()
{
   // While the guard is alive, Updating() is true, so RadioButtonClick ignores the setChecked
   // calls made below.
   TMainWindow::ControlUpdateGuard guard;
   QString caption = "  Current Filter";
   // A protected filter with no name is shown as a new filter; a protected filter with a name is
   // shown as read-only.
   if ( protectedFilter )
      caption += currentName.empty() ? " - new filter" : " - read-only filter, cannot change source";
   CurrentFilterCaption_Panel->setText( caption );
   // Only Add is possible when the dialog is locked, the filter is protected or there is no
   // current name, so Add is forced on and the other two choices are disabled.
   if ( locked || protectedFilter || currentName.empty() )
   {
      Add_RadioButton->setChecked( true );
      Replace_RadioButton->setEnabled( false );
      Remove_RadioButton->setEnabled( false );
   }
   else
   {
      // locked is always false in this branch, so both choices are enabled.
      Replace_RadioButton->setEnabled( !locked );
      Remove_RadioButton->setEnabled( !locked );
   }
   // Add and Replace need a new name; Remove disables the name edit.
   const bool naming = Add_RadioButton->isChecked() || Replace_RadioButton->isChecked();
   NewName_Label->setEnabled( naming && !locked );
   NewName_Edit->setEnabled( naming && !locked );
   // When a name is needed, an emptied edit is refilled with currentName.
   if ( naming && NewName_Edit->text().isEmpty() )
      NewName_Edit->setText( QString::fromLatin1( currentName.c_str() ) );
}

void TFilterManagerDialog::RadioButtonClick()
{
   // Clicks caused by UpdateControls itself are ignored.
   if ( !Updating() )
      UpdateControls();
}

void TFilterManagerDialog::NewName_EditExit()
{
   // Trims the text when editing finishes. UpdateControls then refills the edit with currentName
   // if trimming left it empty.
   NewName_Edit->setText( Trimmed( NewName_Edit->text() ) );
   UpdateControls();
}

void TFilterManagerDialog::done( int result )
{
   // isVisible is read before QDialog::done hides the dialog. Apply therefore runs after closing,
   // and only for an accept from a visible, unlocked dialog.
   const bool wasVisible = isVisible();
   QDialog::done( result );
   if ( wasVisible && result == QDialog::Accepted && !locked )
      Apply();
}

void TFilterManagerDialog::Apply()
{
   if ( frame == nullptr )
      return;
   // The name comes from the trimmed edit, converted as Latin-1.
   std::string name = Trimmed( NewName_Edit->text() ).toLatin1().toStdString();
   if ( Add_RadioButton->isChecked() )
   {
      // With no name typed, the code picks one. If there is no current filter, the name becomes
      // "New Filter". If the current name exists in the module, it becomes "Copy of <name>".
      // Otherwise the name stays empty.
      if ( name.empty() )
      {
         if ( currentName.empty() )
            name = "New Filter";
         else if ( frame->module.Find( currentName ) != nullptr )
            name = "Copy of " + currentName;
      }
      // The suffix is always built on the base, so suffixes never stack. For example, if "F" and
      // "F (1)" exist, n=1 gives "F (1)", which is taken, and n=2 gives "F (2)", which is used.
      const std::string base = name;
      for ( int n = 1; frame->module.Find( name ) != nullptr; ++n )
         name = base + " (" + std::to_string( n ) + ")";
      frame->AddFilter( name );
   }
   else if ( Replace_RadioButton->isChecked() )
      frame->ReplaceFilter( name.empty() ? currentName : name );
   else if ( Remove_RadioButton->isChecked() )
      frame->RemoveFilter();

   // Saving here passes an empty path, whereas the Save button passes the file the user picked.
   if ( MakeChangesPermanent_CheckBox->isChecked() )
      // A failed write is reported like every other library file error; the change stays in the library.
      frame->SaveFilterSetModule( std::string() );
}

std::string TFilterManagerDialog::PickFile( bool save )
{
   // frame must not be null; both callers check it first. The start location is the module's path
   // without its suffix, so "/a/set.lf-fsm" becomes "/a/set". It is empty when the module has no
   // path.
   const QFileInfo current( QString::fromStdString( frame->module.FilePath() ) );
   const QString start = frame->module.FilePath().empty() ? QString()
                                                          : current.dir().filePath( current.completeBaseName() );
   // A cancelled file dialog returns an empty string, which both callers treat as doing nothing.
   if ( save )
      return platform::FileDialogs::getSaveFileName( this, "Save Filter Set Module", start, FileFilter, nullptr,
                                                     { FileExtension } )
          .toStdString();
   QString chosen = platform::FileDialogs::getOpenFileName( this, "Open Filter Set Module", start, FileFilter );
   if ( !chosen.isEmpty() && QFileInfo( chosen ).suffix().isEmpty() )
      chosen += QStringLiteral( "." ) + FileExtension;
   return chosen.toStdString();
}

void TFilterManagerDialog::LoadFilterSetModule_ButtonClick()
{
   if ( frame == nullptr )
      return;
   const std::string path = PickFile( false );
   if ( path.empty() )
      return;
   // After a load, the path panel is refreshed and the dialog is locked, so only Done remains and
   // done will not call Apply.
   frame->LoadFilterSetModule( path );
   ShowModulePath();
   Lock();
}

void TFilterManagerDialog::SaveFilterSetModule_ButtonClick()
{
   if ( frame == nullptr )
      return;
   const std::string path = PickFile( true );
   if ( path.empty() )
      return;
   // Saving follows the same steps as loading: save, refresh the path panel, then lock.
   frame->SaveFilterSetModule( path );
   ShowModulePath();
   Lock();
}

void TFilterManagerDialog::Lock()
{
   // Setting locked also keeps done from calling Apply. The Done button still closes the dialog
   // with Rejected.
   locked = true;
   for ( QWidget* w : std::initializer_list<QWidget*>{ CurrentName_Label, CurrentName_Edit, NewName_Label, NewName_Edit,
                                                       Add_RadioButton, Replace_RadioButton, Remove_RadioButton,
                                                       MakeChangesPermanent_CheckBox, OK_Button } )
      w->setEnabled( false );
   Cancel_Button->setText( "Done" );
}
