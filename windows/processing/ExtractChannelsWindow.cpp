/*
 * Builds the Extract Channels dialog from a colour-space choice, three channel checkboxes with
 * identifier edits, an automatic-identifiers switch and the Apply/select buttons. Every user
 * action writes into the parameters member first and then calls UpdateControls, which repaints the
 * colour-space, channel and identifier controls from parameters and autoIdentifiers under a
 * control-update guard. NewInstance copies parameters out, and ImportInstance copies them back in.
 * While automatic identifiers are on, changing the colour space or turning the switch on refills
 * the three identifiers with the defaults of the current colour space. ExtractChannelsWindow hands
 * out a single window and creates it on first use.
 */
#include "windows/processing/ExtractChannelsWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "classlib/Exception.h"
#include "support/Utils.h"
#include "windows/main/MainWindow.h"
#include "windows/processing/ColorSpaceControls.h"

namespace
{

// An identifier field wide enough to show every default identifier (of any colour space) whole: the text's
// advance, the edit's own margins, and its frame as the style draws it.
void FitDefaultIdentifiers( QLineEdit* edit )
{
   const QFontMetrics metrics = edit->fontMetrics();
   int widest = 0;
   // Colour-space codes 0 to 5 are probed and the invalid ones skipped, so the width covers the
   // three default identifiers of each valid space.
   for ( int32_t space = 0; space <= 5; ++space )
      if ( ExtractChannels::Parameters::IsValidColorSpace( space ) )
         for ( int i = 0; i < 3; ++i )
            widest = std::max( widest, metrics.horizontalAdvance( QString::fromStdString(
                                           ExtractChannels::Parameters::DefaultIdentifier( space, i ) ) ) );
   const QMargins margins = edit->textMargins();
   QStyleOptionFrame option;
   option.initFrom( edit );
   // The frame width comes from the style, so that sizeFromContents adds the same frame the edit
   // will draw.
   option.lineWidth = edit->style()->pixelMetric( QStyle::PM_DefaultFrameWidth, &option, edit );
   // 2 pixels of the edit's own on each side of the text, and one for the cursor.
   const QSize content( widest + 2 * 2 + 1 + margins.left() + margins.right(), metrics.height() );
   // Only a minimum width is set, so the layout can still widen the edit.
   edit->setMinimumWidth( edit->style()->sizeFromContents( QStyle::CT_LineEdit, &option, content, edit ).width() );
}

} // namespace

TExtractChannelsWindow::TExtractChannelsWindow( QWidget* owner ) : TProcessingWindow( owner )
{
   setObjectName( "ExtractChannelsWindow" );
   setWindowTitle( "Extract Channels" );

   space = MakeColorSpacePanel( this );
   ColorSpaceCaption_Panel = space.caption;
   space.Expose( RGB_RadioButton, HSV_RadioButton, CIEXYZ_RadioButton, CIELab_RadioButton, CIELch_RadioButton );
   space.OnClick( this, [this]( int32_t code ) { ColorSpace_RadioButtonClick( code ); } );

   ChannelsControls channels = MakeChannelsPanel( this, "  Channels/Target Images" );
   ChannelsCaption_Panel = channels.caption;
   channels.AddComponents(
      this,
      [&]( int i )
      {
         // Each edit is created here and returned to AddComponents, which places it beside its
         // checkbox. It is sized to the widest default identifier, and its exit handler knows its
         // channel index.
         CH_Edit[i] = new QLineEdit( channels.panel );
         CH_Edit[i]->setObjectName( QString( "CH%1_Edit" ).arg( i + 1 ) );
         FitDefaultIdentifiers( CH_Edit[i] );
         SetEditExitHandler( CH_Edit[i], [this, i] { CH_EditExit( i ); } );
         return CH_Edit[i];
      },
      [this]( int i ) { CH_CheckBoxClick( i ); } );
   // The panel's three checkboxes are kept so that UpdateControls and CH_CheckBoxClick can reach
   // them by channel index.
   std::copy( std::begin( channels.boxes ), std::end( channels.boxes ), CH_CheckBox );
   channels.AddAutoIdentifiers( this, [this] { AutoIdentifiers_CheckBoxClick(); } );
   AutoIdentifiers_CheckBox = channels.autoIdentifiers;

   ButtonRow buttons = MakeButtonRow( this, { "Apply_SpeedButton", "SelectImages_SpeedButton" } );
   Apply_SpeedButton = buttons.buttons[0];
   Apply_SpeedButton->setText( "Apply" );
   SelectImages_SpeedButton = buttons.buttons[1];

   auto* layout = new QGridLayout( this );
   layout->addWidget( space.panel, 0, 0 );
   layout->addWidget( channels.panel, 0, 1 );
   layout->addWidget( buttons.row, 1, 1, Qt::AlignRight );

   // Identifiers start as the defaults of the initial colour space, ahead of the first repaint.
   SetDefaultIdentifiers();
   UpdateControls();
}

std::unique_ptr<Process> TExtractChannelsWindow::NewInstance()
{
   auto instance = std::make_unique<ExtractChannels>();
   instance->Values() = parameters;
   return instance;
}

void TExtractChannelsWindow::ImportInstance( const Process& instance )
{
   // Instances of any other process are ignored and leave the window unchanged.
   if ( const auto* extract = dynamic_cast<const ExtractChannels*>( &instance ) )
   {
      parameters = extract->Values();
      UpdateControls();
   }
}

void TExtractChannelsWindow::SetDefaultIdentifiers()
{
   for ( int i = 0; i < 3; ++i )
      parameters.imageIdentifiers[size_t( i )] = ExtractChannels::Parameters::DefaultIdentifier( parameters.colorSpace, i );
}

void TExtractChannelsWindow::UpdateControls()
{
   TMainWindow::ControlUpdateGuard guard;
   space.Show( parameters.colorSpace, CH_CheckBox );
   for ( int i = 0; i < 3; ++i )
   {
      CH_CheckBox[i]->setChecked( parameters.channels[size_t( i )] );
      CH_Edit[i]->setText( QString::fromStdString( parameters.imageIdentifiers[size_t( i )] ) );
      // An identifier can be typed only for a selected channel, and only while automatic
      // identifiers are off.
      CH_Edit[i]->setEnabled( parameters.channels[size_t( i )] && !autoIdentifiers );
   }
   AutoIdentifiers_CheckBox->setChecked( autoIdentifiers );
}

void TExtractChannelsWindow::ColorSpace_RadioButtonClick( int32_t colorSpace )
{
   parameters.colorSpace = colorSpace;
   // A new colour space selects all three channels again.
   parameters.channels = { true, true, true };
   if ( autoIdentifiers )
      SetDefaultIdentifiers();
   UpdateControls();
}

void TExtractChannelsWindow::CH_CheckBoxClick( int i )
{
   // A click that leaves the box matching parameters changes nothing.
   if ( CH_CheckBox[i]->isChecked() == parameters.channels[size_t( i )] )
      return;
   parameters.channels[size_t( i )] = CH_CheckBox[i]->isChecked();
   // At least one channel stays selected. Unchecking the only checked channel, which would leave
   // {false,false,false}, re-checks all three.
   if ( parameters.NoChannel() )
      parameters.channels = { true, true, true };
   UpdateControls();
}

void TExtractChannelsWindow::CH_EditExit( int i )
{
   std::string& identifier = parameters.imageIdentifiers[size_t( i )];
   try
   {
      // On a rejected entry inputError is raised. Either way, the edit is then rewritten from the
      // stored identifier, so it shows what parameters now hold.
      ReadIdentifierFromEdit( identifier, CH_Edit[i], true, true, identifier );
   }
   catch ( const qor::CatchedException& )
   {
      inputError = true;
   }
   CH_Edit[i]->setText( QString::fromStdString( identifier ) );
}

void TExtractChannelsWindow::AutoIdentifiers_CheckBoxClick()
{
   // Ignores clicks that do not change the state.
   if ( AutoIdentifiers_CheckBox->isChecked() == autoIdentifiers )
      return;
   autoIdentifiers = AutoIdentifiers_CheckBox->isChecked();
   if ( autoIdentifiers )
      SetDefaultIdentifiers();
   UpdateControls();
}

TExtractChannelsWindow& ExtractChannelsWindow()
{
   // QPointer turns null when the window is destroyed, so the next call builds a new one.
   static QPointer<TExtractChannelsWindow> window;
   if ( window == nullptr )
      window = new TExtractChannelsWindow;
   return *window;
}
