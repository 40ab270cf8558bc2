/*
 * Shared builders for processing windows: a raised caption strip, a color space panel of five
 * radio buttons, a channels panel with a checkbox and a caller-supplied widget for each component,
 * and a row of tool buttons. Color spaces are coded 1 to 5 in the order RGB, HSV, CIE XYZ, CIE
 * L*a*b*, CIE L*c*h*. Button, Show and OnClick all turn a code into buttons[code − 1]. Each
 * builder returns a struct of widget pointers, and the widgets belong to the Qt parent given.
 */
#include "windows/processing/ColorSpaceControls.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/PlainText.h"
#include "process/ColorChannelsParameters.h"

QLabel* MakeCaptionPanel( QWidget* parent, const char* objectName, const char* caption )
{
   auto* panel = new platform::PlainLabel( caption, parent );
   panel->setObjectName( objectName );
   panel->setFrameShape( QFrame::Panel );
   panel->setFrameShadow( QFrame::Raised );
   // A caption strip is one line high whatever room its panel is given.
   panel->setSizePolicy( QSizePolicy::Preferred, QSizePolicy::Fixed );
   return panel;
}

ColorSpaceControls MakeColorSpacePanel( QWidget* parent )
{
   ColorSpaceControls controls;
   controls.panel = new QFrame( parent );
   controls.panel->setObjectName( "ColorSpace_Panel" );
   controls.panel->setFrameShape( QFrame::StyledPanel );
   auto* layout = new QVBoxLayout( controls.panel );
   controls.caption = MakeCaptionPanel( controls.panel, "ColorSpaceCaption_Panel", "  Color Space" );
   layout->addWidget( controls.caption );
   // Each row pairs an object name with a caption, and the row index is the color space code minus
   // one.
   static const char* const names[5][2] = { { "RGB_RadioButton", "RGB" },
                                            { "HSV_RadioButton", "HSV" },
                                            { "CIEXYZ_RadioButton", "CIE XYZ" },
                                            { "CIELab_RadioButton", "CIE L*a*b*" },
                                            { "CIELch_RadioButton", "CIE L*c*h*" } };
   for ( int i = 0; i < 5; ++i )
   {
      controls.buttons[i] = new QRadioButton( names[i][1], controls.panel );
      controls.buttons[i]->setObjectName( names[i][0] );
      layout->addWidget( controls.buttons[i] );
   }
   // The stretch keeps the buttons packed at the top when the panel is taller than they need.
   layout->addStretch();
   return controls;
}

QRadioButton* ColorSpaceControls::Button( int32_t colorSpace ) const
{
   // Codes outside 1 to 5 give null, so Show does nothing for them.
   return ( colorSpace >= 1 && colorSpace <= 5 ) ? buttons[colorSpace - 1] : nullptr;
}

void ColorSpaceControls::Show( int32_t colorSpace, QCheckBox* const boxes[3] ) const
{
   QRadioButton* button = Button( colorSpace );
   if ( button == nullptr )
      return;
   button->setChecked( true );
   // Relabels the three component checkboxes with the names ColorChannelsParameters gives for this
   // space and component index.
   for ( int i = 0; i < 3; ++i )
      boxes[i]->setText( QString::fromStdString( ColorChannelsParameters::ComponentName( colorSpace, i ) ) );
}

void ColorSpaceControls::Expose( QRadioButton*& rgb, QRadioButton*& hsv, QRadioButton*& xyz, QRadioButton*& lab,
                                 QRadioButton*& lch ) const
{
   rgb = buttons[0];
   hsv = buttons[1];
   xyz = buttons[2];
   lab = buttons[3];
   lch = buttons[4];
}

void ColorSpaceControls::OnClick( QWidget* context, const std::function<void( int32_t )>& handler ) const
{
   // The code is captured by value, so each button reports its own space to the handler.
   for ( int32_t code = 1; code <= 5; ++code )
      QObject::connect( Button( code ), &QRadioButton::clicked, context, [handler, code] { handler( code ); } );
}

ChannelsControls MakeChannelsPanel( QWidget* parent, const char* caption )
{
   ChannelsControls controls;
   controls.panel = new QFrame( parent );
   controls.panel->setObjectName( "Channels_Panel" );
   controls.panel->setFrameShape( QFrame::StyledPanel );
   controls.grid = new QGridLayout( controls.panel );
   controls.caption = MakeCaptionPanel( controls.panel, "ChannelsCaption_Panel", caption );
   // The caption spans both columns of row 0; the components take rows 1 to 3 and the
   // auto-identifiers box takes row 4.
   controls.grid->addWidget( controls.caption, 0, 0, 1, 2 );
   return controls;
}

void ChannelsControls::AddComponents( QWidget* context, const std::function<QWidget*( int )>& source,
                                      const std::function<void( int )>& click )
{
   for ( int i = 0; i < 3; ++i )
   {
      boxes[i] = new QCheckBox( panel );
      boxes[i]->setObjectName( QString( "CH%1_CheckBox" ).arg( i + 1 ) );
      // The click handler receives the component index 0 to 2, and source(i) supplies the widget
      // shown beside checkbox i.
      QObject::connect( boxes[i], &QCheckBox::clicked, context, [click, i] { click( i ); } );
      grid->addWidget( boxes[i], i + 1, 0 );
      grid->addWidget( source( i ), i + 1, 1 );
   }
}

void ChannelsControls::AddAutoIdentifiers( QWidget* context, const std::function<void()>& click )
{
   // Placed in the second column of row 4, under the component widgets.
   autoIdentifiers = new QCheckBox( "Auto Identifiers", panel );
   autoIdentifiers->setObjectName( "AutoIdentifiers_CheckBox" );
   QObject::connect( autoIdentifiers, &QCheckBox::clicked, context, click );
   grid->addWidget( autoIdentifiers, 4, 1 );
}

ButtonRow MakeButtonRow( QWidget* parent, std::initializer_list<const char*> names )
{
   ButtonRow row;
   row.row = new QWidget( parent );
   auto* layout = new QHBoxLayout( row.row );
   // No margins, so the row lines up with the layout around it.
   layout->setContentsMargins( 0, 0, 0, 0 );
   for ( const char* name : names )
   {
      auto* button = new QToolButton( row.row );
      button->setObjectName( name );
      layout->addWidget( button );
      // buttons keeps the order of names, so callers index it by position.
      row.buttons.push_back( button );
   }
   return row;
}
