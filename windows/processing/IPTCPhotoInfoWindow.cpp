/*
 * Edits IPTC photo info datasets on tabbed pages and turns the controls into an info block for
 * file saves, new process instances and the Apply path. The constructor records each control in
 * items with its dataset name, kind and label, and LoadControls and StoreControls both walk that
 * list, so the two directions stay in step. photoInfo holds the last loaded or stored data, and
 * changeCount counts edits since then; both drive the status label and the discard prompts.
 * Filling the controls fires textChanged, which OnChangeItem counts, so LoadControls zeroes
 * changeCount once it has filled them.
 */
#include "windows/processing/IPTCPhotoInfoWindow.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

#include "classlib/Exception.h"
#include "platform/FileDialogs.h"
#include "platform/PlainText.h"
#include "platform/Prompter.h"
#include "process/IPTCPhotoInfoData.h"
#include "support/FailureReport.h"
#include "support/Utils.h"
#include "windows/frames/ViewsListFrame.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ColorSpaceControls.h"

namespace
{

// Passed with __LINE__ to ReportCaughtFailure so a caught failure names where it came from.
constexpr const char* SourceName = "windows/processing/IPTCPhotoInfoWindow_";
// Used in the file filter and, with the dot stripped by mid(1), as the save dialog's default
// suffix.
constexpr const char* ModuleExtension = ".lf-iptc";

QString ModuleFilter()
{
   return QString( "IPTC Photo Info Files (*" ) + ModuleExtension + ")";
}

// The maximum length caps typed characters; the date rows use 4 for the year and 2 for the month
// and the day.
QLineEdit* MakeEdit( QWidget* parent, const char* name, int maximumLength )
{
   auto* edit = new QLineEdit( parent );
   edit->setObjectName( name );
   edit->setMaxLength( maximumLength );
   return edit;
}

// Tab moves focus to the next control instead of typing a tab character into the memo.
QPlainTextEdit* MakeMemo( QWidget* parent, const char* name )
{
   auto* memo = new QPlainTextEdit( parent );
   memo->setObjectName( name );
   memo->setTabChangesFocus( true );
   return memo;
}

// A memo's text with the stored CR line breaks (CR LF from elsewhere too) as the editor's line feeds, and back.
QString ShownText( const std::string& value )
{
   // CR LF is replaced before a lone CR, otherwise "a\r\nb" would show a blank line between a and
   // b; "a\r\nb\rc" shows as three lines.
   return QString::fromStdString( value ).replace( "\r\n", "\n" ).replace( '\r', '\n' );
}

std::string StoredText( const QString& text )
{
   // Each line feed becomes one CR, so a memo showing the lines a and b stores "a\rb".
   return QString( text ).replace( '\n', '\r' ).toStdString();
}

// Text and List items hold either a memo or a single-line edit; any control that is not a
// QPlainTextEdit is taken to be a QLineEdit.
QString ControlText( QWidget* control )
{
   if ( auto* memo = qobject_cast<QPlainTextEdit*>( control ) )
      return memo->toPlainText();
   return static_cast<QLineEdit*>( control )->text();
}

void SetControlText( QWidget* control, const QString& text )
{
   if ( auto* memo = qobject_cast<QPlainTextEdit*>( control ) )
      memo->setPlainText( text );
   else
      static_cast<QLineEdit*>( control )->setText( text );
}

// Looks the dataset up by its name and stores the raw bytes; StoreControls calls it once per line
// for List items, so one dataset can receive several values.
void Set( qor::IPTCPhotoInfo& info, const char* dataset, const std::string& value )
{
   info.Set( qor::IPTCPhotoInfo::DescriptionByName( dataset ), value.data(), value.size() );
}

} // namespace

TIPTCPhotoInfoWindow::TIPTCPhotoInfoWindow( QWidget* owner ) : TViewDataWindow( owner )
{
   setObjectName( "IPTCPhotoInfoWindow" );
   setWindowTitle( "IPTC Photo Info" );
   // The System Date buttons read the time through this member rather than calling std::time
   // directly.
   clock = [] { return std::time( nullptr ); };
   auto* layout = new QGridLayout( this );

   Info_PageControl = new QTabWidget( this );
   Info_PageControl->setObjectName( "Info_PageControl" );
   layout->addWidget( Info_PageControl, 0, 0, 1, 3 );

   // Shared by the lambdas below: page() points it at the newest tab's form, so every add call
   // lands on the page created most recently.
   QFormLayout* form = nullptr;
   auto page = [&]( const char* caption )
   {
      auto* widget = new QWidget( Info_PageControl );
      form = new QFormLayout( widget );
      Info_PageControl->addTab( widget, caption );
      return widget;
   };
   auto add = [&]( Kind kind, QWidget* control, const char* label, const char* dataset )
   {
      form->addRow( new platform::PlainLabel( label ), control );
      // Month and day stay null for everything but Date items.
      items.push_back( { dataset, kind, control, nullptr, nullptr, label } );
   };
   auto text = [&]( QWidget* control, const char* label, const char* dataset )
   { add( Kind::Text, control, label, dataset ); };
   auto list = [&]( QWidget* control, const char* label, const char* dataset )
   { add( Kind::List, control, label, dataset ); };
   // Builds a year, month and day edit plus a System Date button on one row and records them as a
   // single Date item whose control is the year edit.
   auto date = [&]( QWidget* parent, const char* label, const char* dataset, const char* prefix, QLineEdit*& year,
                    QLineEdit*& month, QLineEdit*& day, QPushButton*& systemDate )
   {
      auto* row = new QWidget( parent );
      auto* rowLayout = new QHBoxLayout( row );
      rowLayout->setContentsMargins( 0, 0, 0, 0 );
      year = MakeEdit( row, ( std::string( prefix ) + "Year_Edit" ).c_str(), 4 );
      month = MakeEdit( row, ( std::string( prefix ) + "Month_Edit" ).c_str(), 2 );
      day = MakeEdit( row, ( std::string( prefix ) + "Day_Edit" ).c_str(), 2 );
      // These placeholders do not last: the constructor's final SelectView loads the controls, and
      // EmptyControls clears every edit first.
      year->setText( "9999" );
      month->setText( "99" );
      day->setText( "99" );
      systemDate = new QPushButton( "System Date", row );
      systemDate->setObjectName( ( std::string( prefix ) + "SystemDate_Button" ).c_str() );
      for ( QWidget* w : std::initializer_list<QWidget*>{ year, month, day, systemDate } )
         rowLayout->addWidget( w );
      form->addRow( new platform::PlainLabel( label ), row );
      QLineEdit* y = year;
      QLineEdit* m = month;
      QLineEdit* d = day;
      // On leaving a field, DateEditExit checks it against 1..9999 for the year, 1..12 for the
      // month and 1..31 for the day.
      SetEditExitHandler( y, [this, y] { DateEditExit( y, 9999 ); } );
      SetEditExitHandler( m, [this, m] { DateEditExit( m, 12 ); } );
      SetEditExitHandler( d, [this, d] { DateEditExit( d, 31 ); } );
      items.push_back( { dataset, Kind::Date, year, month, day, label } );
   };

   QWidget* p = page( "Caption" );
   text( Caption_Memo = MakeMemo( p, "Caption_Memo" ), "Caption/Abstract", "Caption" );
   text( CaptionWriter_Edit = MakeEdit( p, "CaptionWriter_Edit", 32 ), "Caption Writer", "CaptionWriter" );
   text( HeadLine_Memo = MakeMemo( p, "HeadLine_Memo" ), "Headline", "Headline" );

   p = page( "Instructions" );
   text( SpecialInstructions_Memo = MakeMemo( p, "SpecialInstructions_Memo" ), "Special Instructions",
         "SpecialInstructions" );
   text( EditStatus_Edit = MakeEdit( p, "EditStatus_Edit", 64 ), "Edit Status", "EditStatus" );
   Urgency_ComboBox = new QComboBox( p );
   Urgency_ComboBox->setObjectName( "Urgency_ComboBox" );
   // The list index is the urgency digit: index 0 (None) stores nothing, and index 5 stores '5'.
   Urgency_ComboBox->addItems( { "None", "1 : Highest", "2", "3", "4", "5 : Normal", "6", "7", "8 : Lowest" } );
   add( Kind::Urgency, Urgency_ComboBox, "Urgency", "Urgency" );

   p = page( "Categories/Keywords" );
   text( Category_Edit = MakeEdit( p, "Category_Edit", 3 ), "Category", "Category" );
   list( SupplementalCategories_Memo = MakeMemo( p, "SupplementalCategories_Memo" ), "Supplemental Categories",
         "SupplementalCategories" );
   list( Keywords_Memo = MakeMemo( p, "Keywords_Memo" ), "Keywords", "Keywords" );

   p = page( "Identifiers" );
   text( ObjectName_Edit = MakeEdit( p, "ObjectName_Edit", 64 ), "Object Name", "ObjectName" );
   text( FixtureIdentifier_Edit = MakeEdit( p, "FixtureIdentifier_Edit", 64 ), "Fixture Identifier",
         "FixtureIdentifier" );
   // The dataset name differs from the label here: the memo feeds "ContentLocationNames".
   list( ContentLocations_Memo = MakeMemo( p, "ContentLocations_Memo" ), "Content Locations", "ContentLocationNames" );
   text( OriginatingProgram_Edit = MakeEdit( p, "OriginatingProgram_Edit", 32 ), "Originating Program",
         "OriginatingProgram" );
   text( ProgramVersion_Edit = MakeEdit( p, "ProgramVersion_Edit", 10 ), "Program Version", "ProgramVersion" );

   p = page( "Origin" );
   date( p, "Creation Date", "DateCreated", "CreationDate", CreationDateYear_Edit, CreationDateMonth_Edit,
         CreationDateDay_Edit, CreationDateSystemDate_Button );
   date( p, "Digital Creation Date", "DigitalCreationDate", "DigitalCreationDate", DigitalCreationDateYear_Edit,
         DigitalCreationDateMonth_Edit, DigitalCreationDateDay_Edit, DigitalCreationDateSystemDate_Button );
   text( Country_Edit = MakeEdit( p, "Country_Edit", 64 ), "Country", "CountryName" );
   text( StateProvince_Edit = MakeEdit( p, "StateProvince_Edit", 64 ), "State/Province", "StateProvince" );
   text( City_Edit = MakeEdit( p, "City_Edit", 64 ), "City", "City" );
   text( Sublocation_Edit = MakeEdit( p, "Sublocation_Edit", 64 ), "Sublocation", "SubLocation" );
   text( OriginalTransmissionReference_Edit = MakeEdit( p, "OriginalTransmissionReference_Edit", 64 ),
         "Original Transmission Reference", "OriginalTransmissionReference" );

   p = page( "Credits/Copyright" );
   text( CopyrightNotice_Memo = MakeMemo( p, "CopyrightNotice_Memo" ), "Copyright Notice", "CopyrightNotice" );
   list( BylineNames_Memo = MakeMemo( p, "BylineNames_Memo" ), "Byline Names", "BylineNames" );
   list( BylineTitles_Memo = MakeMemo( p, "BylineTitles_Memo" ), "Byline Titles", "BylineTitles" );
   text( Credit_Edit = MakeEdit( p, "Credit_Edit", 32 ), "Credit", "Credit" );
   text( Source_Edit = MakeEdit( p, "Source_Edit", 32 ), "Source", "Source" );
   list( Contacts_Memo = MakeMemo( p, "Contacts_Memo" ), "Contacts", "Contacts" );

   // Connected only after every page exists, so findChildren also reaches the date edits; any
   // edit, memo or urgency change bumps changeCount.
   for ( QLineEdit* edit : Info_PageControl->findChildren<QLineEdit*>() )
      connect( edit, &QLineEdit::textChanged, this, [this] { OnChangeItem(); } );
   for ( QPlainTextEdit* memo : Info_PageControl->findChildren<QPlainTextEdit*>() )
      connect( memo, &QPlainTextEdit::textChanged, this, [this] { OnChangeItem(); } );
   connect( Urgency_ComboBox, &QComboBox::currentIndexChanged, this, [this] { OnChangeItem(); } );
   connect( CreationDateSystemDate_Button, &QPushButton::clicked, this, [this] { CreationDateSystemDate_ButtonClick(); } );
   connect( DigitalCreationDateSystemDate_Button, &QPushButton::clicked, this,
            [this] { DigitalCreationDateSystemDate_ButtonClick(); } );

   auto* buttons = new QWidget( this );
   auto* buttonLayout = new QHBoxLayout( buttons );
   buttonLayout->setContentsMargins( 0, 0, 0, 0 );
   Load_Button = new QPushButton( "Load...", buttons );
   Load_Button->setObjectName( "Load_Button" );
   Save_Button = new QPushButton( "Save...", buttons );
   Save_Button->setObjectName( "Save_Button" );
   ClearAll_Button = new QPushButton( "Clear All", buttons );
   ClearAll_Button->setObjectName( "ClearAll_Button" );
   connect( Load_Button, &QPushButton::clicked, this, [this] { Load_ButtonClick(); } );
   connect( Save_Button, &QPushButton::clicked, this, [this] { Save_ButtonClick(); } );
   connect( ClearAll_Button, &QPushButton::clicked, this, [this] { ClearAll_ButtonClick(); } );
   for ( QWidget* w : std::initializer_list<QWidget*>{ Load_Button, Save_Button, ClearAll_Button } )
      buttonLayout->addWidget( w );
   layout->addWidget( buttons, 1, 0, 1, 3 );

   ViewInfo_Label = new platform::PlainLabel( this );
   ViewInfo_Label->setObjectName( "ViewInfo_Label" );
   // The status label takes the first two columns of the last row, and the Apply row sits
   // right-aligned in the third.
   layout->addWidget( MakeSelectedViewPanel( ViewInfo_Label ), 2, 0, 1, 2 );

   ButtonRow apply = MakeButtonRow( this, { "Apply_SpeedButton", "SelectImages_SpeedButton" } );
   Apply_SpeedButton = apply.buttons[0];
   Apply_SpeedButton->setText( "Apply" );
   SelectImages_SpeedButton = apply.buttons[1];
   layout->addWidget( apply.row, 2, 2, Qt::AlignRight );

   // With no view selected, the window starts out showing whatever photoInfo holds.
   ViewsList->Rebuild();
   SelectView( nullptr );
}

// With a view, loads a copy of that view window's iptcInfo, which LoadControls also stores in
// photoInfo; without one, reloads photoInfo itself.
void TIPTCPhotoInfoWindow::SelectView( TImageWindow::View* view )
{
   SetCurrentView( view );
   if ( view != nullptr )
      LoadControls( qor::IPTCPhotoInfo( *view->Window()->iptcInfo ) );
   else
      LoadControls( photoInfo );
   if ( isVisible() )
   {
      // Only when the window is visible does it jump back to the first tab and focus the caption.
      Info_PageControl->setCurrentIndex( 0 );
      Caption_Memo->setFocus();
   }
}

// The urgency list is reset to index 0 (None), which StoreControls stores as no dataset.
void TIPTCPhotoInfoWindow::EmptyControls()
{
   for ( QLineEdit* edit : Info_PageControl->findChildren<QLineEdit*>() )
      edit->clear();
   for ( QPlainTextEdit* memo : Info_PageControl->findChildren<QPlainTextEdit*>() )
      memo->clear();
   Urgency_ComboBox->setCurrentIndex( 0 );
}

// Controls whose dataset is absent from info stay empty after EmptyControls.
void TIPTCPhotoInfoWindow::LoadControls( const qor::IPTCPhotoInfo& info )
{
   {
      TMainWindow::ControlUpdateGuard guard;
      EmptyControls();
      for ( const Item& item : items )
      {
         const std::optional<std::string> value = info.FindValue( item.dataset );
         if ( !value )
            continue;
         switch ( item.kind )
         {
         case Kind::Text:
            SetControlText( item.control, ShownText( *value ) );
            break;
         // Worked case: "5" gives 53 - 48 = 5, the "5 : Normal" entry; "9" clamps to 8, and "0" or
         // an empty value gives None.
         case Kind::Urgency:
            // A code outside '1'..'8' from elsewhere shows as the nearest end of the list.
            Urgency_ComboBox->setCurrentIndex( value->empty() ? 0 : std::clamp( int( ( unsigned char )( *value )[0] ) - 48, 0, 8 ) );
            break;
         case Kind::List:
         {
            // Several values of a dataset come as one string split on ';'; "a;b;" splits into a, b
            // and an empty entry, which is dropped so the memo shows two lines.
            QStringList lines = QString::fromStdString( *value ).split( ';' );
            if ( lines.back().isEmpty() )
               lines.removeLast();
            SetControlText( item.control, lines.join( '\n' ) );
            break;
         }
         // An 8-character value splits into characters 0–3, 4–5 and 6–7; a 6-character value fills
         // year and month and leaves the day empty.
         case Kind::Date:
            // A value too short for a month or a day (from another program) shows what it has.
            static_cast<QLineEdit*>( item.control )->setText( QString::fromStdString( value->substr( 0, 4 ) ) );
            item.month->setText( QString::fromStdString( value->size() > 4 ? value->substr( 4, 2 ) : "" ) );
            item.day->setText( QString::fromStdString( value->size() > 6 ? value->substr( 6, 2 ) : "" ) );
            break;
         }
      }
   }
   // Skips self-assignment when SelectView passes photoInfo back in.
   if ( &info != &photoInfo )
      photoInfo = info;
   // Filling the controls above fired their change signals, so the count is reset only after
   // loading.
   changeCount = 0;
   UpdateStatus();
}

// Builds a fresh info block from the controls. On the first invalid date it warns, sets inputError
// and returns false, leaving both info and photoInfo unchanged; otherwise it copies the result to
// both and returns true.
bool TIPTCPhotoInfoWindow::StoreControls( qor::IPTCPhotoInfo& info )
{
   qor::IPTCPhotoInfo stored;
   for ( const Item& item : items )
      switch ( item.kind )
      {
      case Kind::Text:
      {
         const QString text = ControlText( item.control );
         if ( !text.isEmpty() )
            Set( stored, item.dataset, StoredText( text ) );
         break;
      }
      case Kind::Urgency:
         // Index i becomes the single digit '0' + i, so the 8 : Lowest entry stores "8".
         if ( const int i = Urgency_ComboBox->currentIndex(); i > 0 )
            Set( stored, item.dataset, std::string( 1, char( '0' + i ) ) );
         break;
      case Kind::List:
      {
         const QString text = ControlText( item.control );
         // Every line is stored, blank ones too: "a\n\nb" stores three values, the middle one
         // empty.
         if ( !text.isEmpty() )
            for ( const QString& line : text.split( '\n' ) )
               Set( stored, item.dataset, line.toStdString() );
         break;
      }
      case Kind::Date:
      {
         auto* yearEdit = static_cast<QLineEdit*>( item.control );
         // If any of the three fields is blank, the dataset is left out with no warning.
         if ( yearEdit->text().trimmed().isEmpty() || item.month->text().trimmed().isEmpty() ||
              item.day->text().trimmed().isEmpty() )
            break;
         const int year = yearEdit->text().trimmed().toInt();
         const int month = item.month->text().trimmed().toInt();
         const int day = item.day->text().trimmed().toInt();
         // QDate::isValid rejects impossible days such as February 29 in a non-leap year; text
         // that is not a number reads as 0 and fails too, and year < 1 also rules out negative
         // years.
         if ( !QDate::isValid( year, month, day ) || year < 1 )
         {
            platform::ShowMessage( platform::Icon::Warning, windowTitle(),
                                   QString( "%1: %2-%3-%4 is not a date of the calendar." )
                                      .arg( item.label )
                                      .arg( yearEdit->text(), item.month->text(), item.day->text() ) );
            inputError = true;
            return false;
         }
         char digits[16];
         // The year edit holds at most 4 characters, so the result has 8 digits and fits the
         // buffer; a year of 7 is written as "0007".
         std::snprintf( digits, sizeof( digits ), "%04d%02d%02d", year, month, day );
         Set( stored, item.dataset, digits );
         break;
      }
      }
   // Reached only when every item passed, so a failed store never leaves info half-filled.
   info = stored;
   photoInfo = stored;
   return true;
}

// Unsaved edits take precedence over the item count, and the count over the "no data" text.
void TIPTCPhotoInfoWindow::UpdateStatus()
{
   if ( changeCount != 0 )
      ViewInfo_Label->setText( "Data modified" );
   else if ( !photoInfo.IsEmpty() )
      ViewInfo_Label->setText( QString::number( photoInfo.Count() ) + " info item(s)" );
   else
      ViewInfo_Label->setText( "No IPTC Photo Info data" );
}

void TIPTCPhotoInfoWindow::OnChangeItem()
{
   ++changeCount;
   UpdateStatus();
}

// Returns null instead of an instance when StoreControls rejects a date.
std::unique_ptr<Process> TIPTCPhotoInfoWindow::NewInstance()
{
   auto instance = std::make_unique<IPTCPhotoInfoData>();
   if ( !StoreControls( instance->Values().info ) )
      return nullptr;
   return instance;
}

// Instances of any other process type are ignored; a matching one replaces photoInfo and is shown
// with no view selected.
void TIPTCPhotoInfoWindow::ImportInstance( const Process& instance )
{
   const auto* process = dynamic_cast<const IPTCPhotoInfoData*>( &instance );
   if ( process == nullptr )
      return;
   photoInfo = process->Values().info;
   KeepImportedData();
   SelectView( nullptr );
}

// The controls are left as they are, so the deleted view's data is still shown after the selection
// is dropped.
void TIPTCPhotoInfoWindow::ViewDeleted( TImageWindow::View& view )
{
   const TImageWindow::View* current = currentView;
   ViewsList->RemoveView( &view );
   if ( &view == current )
   {
      // The controls keep what they show, with no view selected.
      SetCurrentView( nullptr );
   }
}

// Asks before discarding only when there are unsaved edits; No is the default answer and leaves
// everything as it is.
void TIPTCPhotoInfoWindow::ClearAll_ButtonClick()
{
   if ( changeCount != 0 &&
        platform::Ask( platform::Icon::None, windowTitle(), "Data have been modified. OK to discard changes?",
                       platform::Buttons::YesNo, platform::Answer::No ) != platform::Answer::Yes )
      return;
   photoInfo.Clear();
   SelectView( nullptr );
   changeCount = 0;
   UpdateStatus();
}

// The file is chosen before the discard question is asked. If Read throws, the failure is reported
// and LoadControls is never reached, so the controls keep their contents.
void TIPTCPhotoInfoWindow::Load_ButtonClick()
{
   const QString name = ModuleToLoad( "Load IPTC Photo Info File", ModuleFilter(), ModuleExtension );
   if ( name.isEmpty() )
      return;
   if ( changeCount != 0 &&
        platform::Ask( platform::Icon::None, windowTitle(), "Data have been modified. OK to replace them with file data?",
                       platform::Buttons::YesNo, platform::Answer::No ) != platform::Answer::Yes )
      return;
   try
   {
      IPTCPhotoInfoModule module;
      module.Read( name.toStdString() );
      LoadControls( module.info );
   }
   catch ( ... )
   {
      ReportCaughtFailure( SourceName, __LINE__ );
   }
}

// The file name is chosen first; an invalid date ends the save without writing, and changeCount is
// kept so the edits still show as modified.
void TIPTCPhotoInfoWindow::Save_ButtonClick()
{
   const QString name = platform::FileDialogs::getSaveFileName(
       this, "Save IPTC Photo Info File", QString(), ModuleFilter(), nullptr, { QString( ModuleExtension ).mid( 1 ) } );
   if ( name.isEmpty() )
      return;
   try
   {
      IPTCPhotoInfoModule module;
      if ( !StoreControls( module.info ) )
         return;
      module.Write( name.toStdString() );
      changeCount = 0;
      UpdateStatus();
   }
   catch ( ... )
   {
      ReportCaughtFailure( SourceName, __LINE__ );
   }
}

// A blank field is accepted here and handled by StoreControls; otherwise the text is read against
// 1..maximum and rewritten as a plain integer, and a rejected value only sets inputError.
void TIPTCPhotoInfoWindow::DateEditExit( QLineEdit* edit, int maximum )
{
   if ( edit->text().trimmed().isEmpty() )
      return;
   try
   {
      WriteIntegerToEdit( edit, int( ReadNumberFromEdit( edit, 1, maximum, true ) ) );
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
}

// The date is taken in UTC, so close to midnight it can differ from the local calendar date.
void TIPTCPhotoInfoWindow::SetDate( QLineEdit* year, QLineEdit* month, QLineEdit* day, std::time_t when )
{
   const QDate date = QDateTime::fromSecsSinceEpoch( qint64( when ), Qt::UTC ).date();
   WriteIntegerToEdit( year, date.year() );
   WriteIntegerToEdit( month, date.month() );
   WriteIntegerToEdit( day, date.day() );
}

void TIPTCPhotoInfoWindow::CreationDateSystemDate_ButtonClick()
{
   SetDate( CreationDateYear_Edit, CreationDateMonth_Edit, CreationDateDay_Edit, clock() );
}

void TIPTCPhotoInfoWindow::DigitalCreationDateSystemDate_ButtonClick()
{
   SetDate( DigitalCreationDateYear_Edit, DigitalCreationDateMonth_Edit, DigitalCreationDateDay_Edit, clock() );
}

// Creates the window on first use with MainWindow as its parent; QPointer turns null if the window
// is destroyed, and the next call then builds a new one.
TIPTCPhotoInfoWindow& IPTCPhotoInfoWindow()
{
   static QPointer<TIPTCPhotoInfoWindow> window;
   if ( window == nullptr )
      window = new TIPTCPhotoInfoWindow( MainWindow );
   return *window;
}
