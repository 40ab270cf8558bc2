/*
 * Keeps a combo box of view identifiers in step with MainViewList and reports what the user picks
 * through the ViewSelected signal. Rebuild refills the list from the include, exclude and
 * allowNone settings and places currentView. SelectCurrentView then selects currentView's entry
 * and shows its file in the tooltip, and RemoveView drops a single entry. Entries are matched back
 * to views only by their text: a preview's entry is its main view's identifier and its own, joined
 * by "->".
 */
#include "windows/frames/ViewsListFrame.h"

#include <QComboBox>
#include <QHBoxLayout>

#include "platform/PlainText.h"
#include "process/Preferences.h"
#include "windows/image/ImageIdentifiers.h"
#include "windows/main/MainWindow.h"

namespace
{

// Both placeholders start with '<', which RemoveView uses to tell them from view entries.
const QString NoViewSelected = QStringLiteral( "<* No view selected *>" );
const QString NoViewsAvailable = QStringLiteral( "<* No views available *>" );

// True while a window fills its controls: the list then ignores selections.
bool UpdatingControls()
{
   return MainWindow != nullptr && MainWindow->UpdatingControls();
}

QString FullIdentifierOf( const TImageWindow::View* view )
{
   return QString::fromStdString( view->FullIdentifier() );
}

} // namespace

TViewsListFrame::TViewsListFrame( QWidget* owner ) : QFrame( owner )
{
   setObjectName( "ViewsListFrame" );
   ViewsList_ComboBox = new QComboBox( this );
   ViewsList_ComboBox->setObjectName( "ViewsList_ComboBox" );
   ViewsList_ComboBox->setEditable( false );
   ViewsList_ComboBox->setFixedWidth( 385 );
   ViewsList_ComboBox->setToolTip( "Views List" );
   // activated: the user's choices only, never the list's own changes.
   connect( ViewsList_ComboBox, &QComboBox::activated, this, [this]( int ) { ViewsList_ComboBoxSelect(); } );

   auto* layout = new QHBoxLayout( this );
   layout->setContentsMargins( 0, 0, 0, 0 );
   layout->addWidget( ViewsList_ComboBox );
   layout->setSizeConstraint( QLayout::SetFixedSize );
}

void TViewsListFrame::Rebuild()
{
   QComboBox* list = ViewsList_ComboBox;
   list->clear();

   if ( MainViewList.empty() )
   {
      currentView = nullptr;
      list->addItem( NoViewsAvailable );
      list->setCurrentIndex( 0 );
      return;
   }

   // With allowNone, entry 0 stands for no view.
   if ( allowNone )
      list->addItem( NoViewSelected );

   // If currentView is not listed, index stays 0.
   int index = 0;
   auto add = [&]( TImageWindow::View* view )
   {
      // The count before adding is the position the new entry takes.
      if ( view == currentView )
         index = list->count();
      list->addItem( FullIdentifierOf( view ) );
   };
   for ( TImageWindow::View* mainView : MainViewList )
   {
      // Skipping an excluded main view also skips all of its previews.
      if ( mainView == excludedView )
         continue;
      if ( includeMainViews )
         add( mainView );
      if ( includePreviews )
         for ( TImageWindow::Preview* preview : mainView->Window()->previews )
            if ( preview != excludedView )
               add( preview );
   }

   // With allowNone, the none entry alone gives a count of 1. If every view was excluded, index 0
   // is that entry and currentView is cleared.
   if ( list->count() > 0 )
   {
      list->setCurrentIndex( index );
      if ( allowNone && index == 0 )
         currentView = nullptr;
      return;
   }

   // This is reached only without allowNone and with no entry added. The list ends as the
   // placeholder at 0 and an empty entry at 1.
   currentView = nullptr;
   if ( !allowNone )
      list->addItem( QString() );
   list->insertItem( 0, NoViewsAvailable );
   list->setCurrentIndex( 0 );
}

void TViewsListFrame::SelectCurrentView()
{
   QComboBox* list = ViewsList_ComboBox;
   auto selectEntry = [list]( int i )
   {
      if ( list->currentIndex() != i )
         list->setCurrentIndex( i );
   };

   if ( currentView != nullptr )
   {
      // The match is exact and case sensitive. The tooltip shows the window's file path, or
      // newImageCaption for a window with no path.
      const int i = list->findText( FullIdentifierOf( currentView ), Qt::MatchExactly | Qt::MatchCaseSensitive );
      if ( i >= 0 )
      {
         selectEntry( i );
         const std::string& path = currentView->Window()->filePath;
         list->setToolTip( platform::PlainToolTip(
             QString::fromStdString( path.empty() ? CurrentPreferences.identifiers.newImageCaption : path ) ) );
         return;
      }
      // A currentView with no entry is cleared, and entry 0 is selected.
      currentView = nullptr;
   }
   selectEntry( 0 );
   list->setToolTip( QString() );
}

void TViewsListFrame::RemoveView( TImageWindow::View* view )
{
   QComboBox* list = ViewsList_ComboBox;
   const int i = list->findText( FullIdentifierOf( view ), Qt::MatchExactly | Qt::MatchCaseSensitive );
   if ( i >= 0 )
      list->removeItem( i );
   // The list is rebuilt when the removal leaves it empty or holding only a placeholder.
   if ( list->count() == 0 || ( list->count() == 1 && list->itemText( 0 ).startsWith( '<' ) ) )
      Rebuild();
}

void TViewsListFrame::NotifyViewSelected( TImageWindow::View* view )
{
   Q_EMIT ViewSelected( view );
}

void TViewsListFrame::ViewsList_ComboBoxSelect()
{
   if ( UpdatingControls() )
      return;

   if ( allowNone && ViewsList_ComboBox->currentIndex() == 0 )
   {
      NotifyViewSelected( nullptr );
      return;
   }

   // The entry names its view, which may have gone meanwhile: a name that no longer resolves gives none.
   const std::string text = ViewsList_ComboBox->currentText().toStdString();
   // For example, "A->B" looks up main view "A", then its preview "B". Text without "->" is taken
   // whole as a main view's identifier.
   const size_t arrow = text.find( "->" );
   TImageWindow::View* view = FindMainViewByIdentifier( text.substr( 0, arrow ) );
   if ( arrow != std::string::npos && view != nullptr )
      view = view->Window()->FindPreviewByIdentifier( text.substr( arrow + 2 ) );
   NotifyViewSelected( view );
}
