/*
 * Lets the user pick an image view, shows the ICC profile that view uses now, and offers the
 * installed profiles as its new one, with options to drop the profile or to convert pixel values
 * under a chosen rendering intent. NewInstance turns that state into an AssignICCProfile process.
 * Control flows from a view choice through SelectView to RebuildProfileLists, which fills the
 * parallel descriptions and paths vectors and the combo box, and then to UpdateControls, which
 * reads them. ImportInstance stores parameters and sets justImported; the next rebuild uses that
 * flag to preselect the imported path, checkboxes and intent, then clears it.
 */
#include "windows/processing/AssignICCProfileWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include "platform/ColorManagementSettings.h"
#include "platform/ICCProfile.h"
#include "platform/PlainText.h"
#include "process/ProcessWindowService.h"
#include "windows/frames/ViewsListFrame.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ColorSpaceControls.h"

namespace
{

// False when no main window exists, so the handlers then react to every signal.
bool UpdatingControls()
{
   return MainWindow != nullptr && MainWindow->UpdatingControls();
}

bool SameTextIgnoringCase( const std::string& a, const std::string& b )
{
   // Case-insensitive equality through QString; used for both file paths and profile descriptions.
   return QString::fromStdString( a ).compare( QString::fromStdString( b ), Qt::CaseInsensitive ) == 0;
}

} // namespace

// Each item's position is its rendering intent value: NewInstance stores the combo index as
// renderingIntent and RebuildProfileLists sets the index from it, so the order must not change.
QStringList RenderingIntentItems()
{
   return { "Perceptual (photographic images)", "Relative Colorimetric (match white points)", "Saturation (graphics)",
            "Absolute Colorimetric (proofing)" };
}

TAssignICCProfileWindow::TAssignICCProfileWindow( QWidget* owner ) : TProcessingWindow( owner )
{
   setObjectName( "AssignICCProfileWindow" );
   setWindowTitle( "Assign ICC Profile" );
   auto* layout = new QGridLayout( this );

   ViewsList = new TViewsListFrame( this );
   ViewsList->setObjectName( "ViewsList" );
   ViewsList->includePreviews = false;
   // Picking a view in the list reruns the whole selection path and rebuilds the profile lists for
   // that view.
   connect( ViewsList, &TViewsListFrame::ViewSelected, this, [this]( TImageWindow::View* view ) { SelectView( view ); } );
   layout->addWidget( ViewsList, 0, 0, 1, 2 );

   CurrentProfileCaption_Panel = MakeCaptionPanel( this, "CurrentProfileCaption_Panel", "  Current Profile" );
   CurrentProfile_Edit = new QLineEdit( this );
   CurrentProfile_Edit->setObjectName( "CurrentProfile_Edit" );
   CurrentProfile_Edit->setReadOnly( true );
   ForgetProfile_CheckBox = new QCheckBox( "Forget current profile and use defaults", this );
   ForgetProfile_CheckBox->setObjectName( "ForgetProfile_CheckBox" );
   AssignProfileCaption_Panel = MakeCaptionPanel( this, "AssignProfileCaption_Panel", "  New Profile" );
   AssignProfile_ComboBox = new QComboBox( this );
   AssignProfile_ComboBox->setObjectName( "AssignProfile_ComboBox" );
   AssignProfilePath_Panel = new platform::PlainLabel( "*", this );
   AssignProfilePath_Panel->setObjectName( "AssignProfilePath_Panel" );
   AssignProfilePath_Panel->setFrameStyle( QFrame::Panel | QFrame::Sunken );
   AssignProfilePath_Panel->setMinimumWidth( 300 );
   ConvertToProfile_CheckBox = new QCheckBox( "Transform pixel values to the assigned profile", this );
   ConvertToProfile_CheckBox->setObjectName( "ConvertToProfile_CheckBox" );
   RenderingIntent_Label = new platform::PlainLabel( "Rendering Intent:", this );
   RenderingIntent_Label->setObjectName( "RenderingIntent_Label" );
   RenderingIntent_ComboBox = new QComboBox( this );
   RenderingIntent_ComboBox->setObjectName( "RenderingIntent_ComboBox" );
   {
      // Filling the combo box emits index-change signals; the guard makes handlers that check
      // UpdatingControls ignore them.
      TMainWindow::ControlUpdateGuard guard;
      RenderingIntent_ComboBox->addItems( RenderingIntentItems() );
   }

   layout->addWidget( CurrentProfileCaption_Panel, 1, 0, 1, 2 );
   layout->addWidget( CurrentProfile_Edit, 2, 0, 1, 2 );
   layout->addWidget( ForgetProfile_CheckBox, 3, 0, 1, 2 );
   layout->addWidget( AssignProfileCaption_Panel, 4, 0, 1, 2 );
   layout->addWidget( AssignProfile_ComboBox, 5, 0, 1, 2 );
   layout->addWidget( AssignProfilePath_Panel, 6, 0, 1, 2 );
   layout->addWidget( ConvertToProfile_CheckBox, 7, 0, 1, 2 );
   layout->addWidget( RenderingIntent_Label, 8, 0 );
   layout->addWidget( RenderingIntent_ComboBox, 8, 1 );
   ButtonRow buttons = MakeButtonRow( this, { "Apply_SpeedButton", "SelectImages_SpeedButton" } );
   Apply_SpeedButton = buttons.buttons[0];
   Apply_SpeedButton->setText( "Apply" );
   SelectImages_SpeedButton = buttons.buttons[1];
   layout->addWidget( buttons.row, 9, 1, Qt::AlignRight );

   // activated fires only for user choices, not for the setCurrentIndex calls made while
   // rebuilding. Both checkboxes share one handler, since each click only needs the dependent
   // controls re-enabled.
   connect( AssignProfile_ComboBox, &QComboBox::activated, this, [this] { AssignProfile_ComboBoxSelect(); } );
   connect( ForgetProfile_CheckBox, &QCheckBox::clicked, this, [this] { ForgetProfile_CheckBoxClick(); } );
   connect( ConvertToProfile_CheckBox, &QCheckBox::clicked, this, [this] { ForgetProfile_CheckBoxClick(); } );

   // With no view, the lists hold the default profile and both RGB and grayscale profiles.
   ViewsList->Rebuild();
   SelectView( nullptr );
}

void TAssignICCProfileWindow::SelectView( TImageWindow::View* view )
{
   // The view, the list's highlight, the profile lists and the control states are refreshed in
   // this order, because UpdateControls reads the paths and combo index that RebuildProfileLists
   // produces.
   currentView = view;
   ViewsList->currentView = view;
   ViewsList->SelectCurrentView();
   RebuildProfileLists();
   UpdateControls();
}

void TAssignICCProfileWindow::RebuildProfileLists()
{
   const ColorManagementSettingsRecord& s = ColorManagementSettings;
   descriptions.clear();
   paths.clear();
   AssignProfile_ComboBox->clear();
   selectIndex = 0;

   TImageWindow* window = currentView != nullptr ? currentView->Window() : nullptr;
   // A null view, window or image counts as not grayscale, so the RGB default applies.
   const bool gray = window != nullptr && window->image != nullptr && !window->image->IsColor();
   // The window's embedded profile data is opened if it has any; otherwise the default for its
   // colour kind stands in as the current profile.
   ICCProfileHandle own = window != nullptr && window->iccProfile != nullptr ? OpenICCProfileData( *window->iccProfile )
                                                                              : nullptr;
   ICCProfileHandle current = own != nullptr ? own : gray ? s.defaultGrayProfile : s.defaultRGBProfile;
   // With no profile at all, the lists stay empty and the current-profile edit keeps its previous
   // text; UpdateControls then returns at once.
   if ( current == nullptr )
      return;
   std::string description = GetICCProfileDescription( current );
   // Only the handle opened here is closed, after its description has been read.
   CloseICCProfile( own );
   std::string shown = description;
   if ( own == nullptr )
      shown = std::string( "<* default " ) + ( gray ? "Grayscale *> " : "RGB *> " ) + description;
   CurrentProfile_Edit->setText( " " + QString::fromStdString( shown ) );

   TMainWindow::ControlUpdateGuard guard;
   std::vector<std::string> files;
   FindICCProfileFiles( files, std::string() );
   // RGB profiles are always offered; grayscale ones are added only for a grayscale image or when
   // no view is selected.
   FilterICCProfiles( descriptions, paths, 0, ICCSignatureRGB, files );
   if ( window == nullptr || gray )
      FilterICCProfiles( descriptions, paths, 0, ICCSignatureGray, files );
   if ( paths.empty() )
      return;

   // After an import, the imported path, resolved first, is selected if a listed file matches it
   // ignoring case. Otherwise it is appended as an extra entry so it can still be chosen and
   // applied again.
   if ( justImported && !parameters.profilePath.empty() )
   {
      const std::string path = AssignICCProfile::ResolvePath( parameters.profilePath );
      selectIndex = -1;
      for ( size_t i = 0; i < paths.size() && selectIndex < 0; ++i )
         if ( SameTextIgnoringCase( paths[i], path ) )
            selectIndex = int( i );
      if ( selectIndex < 0 )
      {
         descriptions.push_back( "<* imported profile *>" );
         paths.push_back( path );
         selectIndex = int( paths.size() - 1 );
      }
   }
   else
   {
      // A default profile's prefixed description is never among them: the first entry then.
      for ( size_t i = 0; i < descriptions.size(); ++i )
         if ( SameTextIgnoringCase( descriptions[i], shown ) )
         {
            selectIndex = int( i );
            break;
         }
   }
   for ( const std::string& d : descriptions )
      AssignProfile_ComboBox->addItem( QString::fromStdString( d ) );
   // selectIndex is still 0 when no description matched, so the first profile is shown.
   AssignProfile_ComboBox->setCurrentIndex( std::max( selectIndex, 0 ) );

   // An imported instance with an empty path stands for forgetting the profile.
   if ( justImported && parameters.profilePath.empty() )
      ForgetProfile_CheckBox->setChecked( true );
   // A checked Forget clears Convert. Otherwise an import can set Convert, and a rebuild without
   // an import leaves it as it was.
   if ( ForgetProfile_CheckBox->isChecked() )
      ConvertToProfile_CheckBox->setChecked( false );
   else if ( justImported && parameters.convert )
      ConvertToProfile_CheckBox->setChecked( true );
   RenderingIntent_Label->setEnabled( ConvertToProfile_CheckBox->isChecked() );
   RenderingIntent_ComboBox->setEnabled( ConvertToProfile_CheckBox->isChecked() );
   // The intent comes from the import, or else from the colour management default; the value
   // doubles as the combo index.
   RenderingIntent_ComboBox->setCurrentIndex(
       int( justImported ? uint32_t( parameters.renderingIntent ) : s.DefaultRenderingIntent ) );
   // Cleared so that later rebuilds, such as on selecting another view, keep the user's choices
   // instead of applying the import again.
   justImported = false;
}

void TAssignICCProfileWindow::UpdateControls()
{
   const int selected = AssignProfile_ComboBox->currentIndex();
   // Nothing to show while no profile is listed.
   if ( paths.empty() || selected < 0 )
      return;
   TMainWindow::ControlUpdateGuard guard;
   const bool forget = ForgetProfile_CheckBox->isChecked();
   AssignProfilePath_Panel->setEnabled( !forget );
   AssignProfile_ComboBox->setEnabled( !forget );
   ConvertToProfile_CheckBox->setEnabled( !forget );
   // The intent can be changed only while conversion is on and the profile is not being dropped.
   const bool intent = ConvertToProfile_CheckBox->isChecked() && !forget;
   RenderingIntent_Label->setEnabled( intent );
   RenderingIntent_ComboBox->setEnabled( intent );
   const QFontMetrics metrics( AssignProfilePath_Panel->font() );
   // A long path is shortened in the middle to the panel's width less 16 pixels, and the full path
   // goes to the tooltip; with Forget checked, both are blank.
   AssignProfilePath_Panel->setText(
       forget ? QString()
              : metrics.elidedText( QString::fromStdString( paths[size_t( selected )] ), Qt::ElideMiddle,
                                    std::max( 0, AssignProfilePath_Panel->width() - 16 ) ) );
   AssignProfilePath_Panel->setToolTip(
       forget ? QString() : platform::PlainToolTip( QString::fromStdString( paths[size_t( selected )] ) ) );
}

std::unique_ptr<Process> TAssignICCProfileWindow::NewInstance()
{
   AssignICCProfile::Parameters p;
   // The default intent is sent unless conversion is on.
   p.renderingIntent = int32_t( ColorManagementSettings.DefaultRenderingIntent );
   const int selected = AssignProfile_ComboBox->currentIndex();
   // With Forget checked, or with nothing listed, the path stays empty, and RebuildProfileLists
   // reads that back as forgetting.
   if ( !paths.empty() && selected >= 0 && !ForgetProfile_CheckBox->isChecked() )
   {
      p.profilePath = paths[size_t( selected )];
      const size_t slash = p.profilePath.rfind( '/' );
      // A profile inside the colour directory is stored by file name alone, so "<dir>/a.icc"
      // becomes "a.icc"; other paths stay full. On import, ResolvePath is applied to the name
      // before matching.
      if ( slash != std::string::npos && p.profilePath.substr( 0, slash + 1 ) == GetICCColorDirectory() + "/" )
         p.profilePath = p.profilePath.substr( slash + 1 );
      if ( ConvertToProfile_CheckBox->isChecked() )
      {
         p.convert = true;
         p.renderingIntent = RenderingIntent_ComboBox->currentIndex();
      }
   }
   return std::make_unique<AssignICCProfile>( p );
}

void TAssignICCProfileWindow::ImportInstance( const Process& instance )
{
   // Instances of other processes are ignored.
   const auto* process = dynamic_cast<const AssignICCProfile*>( &instance );
   if ( process == nullptr )
      return;
   parameters.Assign( process->Params() );
   // Set before SelectView so that the rebuild it triggers applies the imported settings.
   justImported = true;
   SelectView( nullptr );
}

void TAssignICCProfileWindow::FormShow()
{
   // A pending import flag keeps this show from switching to the active image's view, and the flag
   // is then cleared.
   if ( justImported )
   {
      justImported = false;
      return;
   }
   // Otherwise the window follows the main window's active image and selects its main view.
   TImageWindow* active = MainWindow != nullptr ? MainWindow->ActiveImageWindow() : nullptr;
   if ( active != nullptr )
      SelectView( active->mainView );
}

void TAssignICCProfileWindow::showEvent( QShowEvent* event )
{
   TProcessingWindow::showEvent( event );
   FormShow();
}

void TAssignICCProfileWindow::ViewCreated( TImageWindow::View& )
{
   // Creating or renaming a view only changes the list entries, not the selected view.
   ViewsList->Rebuild();
}

void TAssignICCProfileWindow::ViewRenamed( TImageWindow::View& )
{
   ViewsList->Rebuild();
}

void TAssignICCProfileWindow::ViewDeleted( TImageWindow::View& view )
{
   ViewsList->RemoveView( &view );
   // Losing the selected view resets the window to the no-view state.
   if ( &view == currentView )
      SelectView( nullptr );
}

void TAssignICCProfileWindow::AssignProfile_ComboBoxSelect()
{
   // Changes made while controls are being updated are ignored.
   if ( !UpdatingControls() )
      UpdateControls();
}

void TAssignICCProfileWindow::ForgetProfile_CheckBoxClick()
{
   if ( !UpdatingControls() )
      UpdateControls();
}

TAssignICCProfileWindow& AssignICCProfileWindow()
{
   // The QPointer turns null once the window is destroyed, so the next call creates a fresh window
   // parented to the main window.
   static QPointer<TAssignICCProfileWindow> window;
   if ( window.isNull() )
      window = new TAssignICCProfileWindow( MainWindow );
   return *window;
}
