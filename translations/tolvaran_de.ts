<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CollectedDelivery</name>
    <message>
        <source>nothing is collected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its destination is gone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The collected documents were not delivered
Their destination is gone; they stay collected until you discard them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no temporary folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the documents could not be joined</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The collected documents were not delivered
None of them could be read; they stay collected until you discard them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Some collected documents were left out
%1 could not be read (the file is damaged). The others were joined; these stay collected until you discard them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>delivery failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delivery failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot;: delivery failed. The documents stay collected.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Collection</name>
    <message>
        <source>1 page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 documents</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collected: %1 in %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DestinationCreation</name>
    <message>
        <source>New Destination</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DestinationDragController</name>
    <message>
        <source>Only an application, a workflow or a folder can become a destination.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” cannot be found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The destinations cannot be changed now.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” cannot become a destination: only an application, a workflow or a folder can.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is not an application.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” has no name to show.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is not an installed application.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DestinationKinds</name>
    <message>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dropbox Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Music Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kindle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Book Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Workflow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Printer</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DestinationListModel</name>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In Menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Offered in the destination chooser and the tray menu</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DestinationPanel</name>
    <message>
        <source>Choose Destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set up destinations; the job waits in Failed Jobs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DestinationPanelView</name>
    <message>
        <source>(no name)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destinations</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DestinationPropertiesController</name>
    <message>
        <source>One-sided</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Two-sided, long edge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Two-sided, short edge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose Application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applications (*.desktop)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste &amp;Icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use the picture on the clipboard as the destination&apos;s icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;lear Icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the icon of the destination&apos;s kind again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capt&amp;ure Icon…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pick an area of the screen as the destination&apos;s icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The document&apos;s own name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%t is replaced by the document&apos;s title, %u by the user who printed it and %h by the computer it came from. With braces: %{title}, %{user}, %{host}, %{jobid}, %{pages}, %{date}, %{time}, %{date:yyyy-MM-dd} (any date format) and %{counter} or %{counter:4}, a running number of this destination.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File na&amp;me:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%t title, %u user, %h computer
%{date} %{time} %{pages} %{jobid} %{counter}</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fil&amp;ter:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Compress the PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>O&amp;verwrite a file of the same name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>As&amp;k where to save each document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hold jobs until Deliver Now joins them into one PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F&amp;older:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cop&amp;y a sharing link after each delivery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default PDF Viewer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Browse…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applicati&amp;on:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a plug-in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plug-in:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hand the job file itself to the workflow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auth&amp;or:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to the device over USB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hand to the Send to Kindle program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transfer:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eject the device after cop&amp;ying</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chosen in the message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recipient:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a printer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Printer:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copies:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printer&apos;s own</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sides:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printer&apos;s own (A4, Letter …)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paper:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No destination selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The document&apos;s default application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (not installed)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Example: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A name of only spaces is not taken: a destination needs a name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is not one plain e-mail address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The picture on the clipboard cannot be the icon
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change Application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not an application
Choose the desktop entry (a .desktop file) of an application.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DestinationsPage</name>
    <message>
        <source>&amp;Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xport Selected…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default PDF Viewer…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Browse…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other Workflow…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not an application
Choose the desktop entry (a .desktop file) of an application.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DocMenuDestinationController</name>
    <message>
        <source>Default Destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask every time</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EmailFileProcessor</name>
    <message>
        <source>No message was made
The recipient “%1” is not an e-mail address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No message was made
The desktop&apos;s mail opener (xdg-email, package xdg-utils) is not installed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No message was made
The desktop&apos;s mail opener could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No message was made
The mail program could not be opened (status %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF attached to a new message</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GeneralPage</name>
    <message>
        <source>Open the chooser at the mouse p&amp;ointer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide &amp;banners while a Tolvaran window is active</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the icon in the tr&amp;ay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This desktop shows no tray icons.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Tolvaran in the tas&amp;kbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Tolvaran at &amp;login, in the background</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for a new &amp;version once a day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print jobs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default desti&amp;nation:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jobs that name no destination go here. With “Ask every time” the chooser asks where each one goes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chooser &amp;columns:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Banners</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To turn Tolvaran&apos;s banners off entirely, use the desktop&apos;s notification settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Takes effect the next time Tolvaran starts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reads the project&apos;s update feed and shows the newest version here. Each check sends when this installation was first started, nothing else. Updates themselves come through your package manager.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This installation has no update feed: updates come through your package manager.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The last check could not reach the update feed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The last check was answered with HTTP status %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update feed names no version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Newest version: %1. This is the newest version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Newest version: %1 (this is %2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask every time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (no such destination)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tolvaran could not change whether it starts at login.
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IntroController</name>
    <message>
        <source>&lt;h2&gt;Welcome to Tolvaran&lt;/h2&gt;&lt;p&gt;Tolvaran delivers what you print. Print from any program to the printer &lt;b&gt;Print to Tolvaran&lt;/b&gt;, and Tolvaran puts the document where you want it: in a folder, in an application, in a synchronised folder, in a book library, on a reading device or into a workflow of your own.&lt;/p&gt;&lt;p&gt;The destinations are in Tolvaran&apos;s window, under Destinations.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Install the Printer…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tolvaran on the &amp;Web</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome to Tolvaran</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printer “Print to Tolvaran” is installed: it is in the print dialog of every program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printer “Print to Tolvaran” is not installed yet. Installing it asks for an administrator&apos;s password.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MYApplicationDelegate</name>
    <message>
        <source>Tolvaran was unable to change this configuration.
Do you have write permissions for its settings file?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Tolvaran</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Printer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Destinations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Workflows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Sharing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Export Destinations…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Se&amp;lected Destination…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Import Destinations…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tolvaran &amp;Home Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Report a Problem…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Jobs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep Tolvaran running without its window?
No tray icon shows Tolvaran on this desktop. Kept running, it goes on delivering print jobs in the background, and starting Tolvaran again brings this window back. Tolvaran asks this only once.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep Running</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Pasteboard</name>
    <message>
        <source>The image of %1 × %2 pixels is too large to use.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image data cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PreviewPanel</name>
    <message>
        <source>“%1” is protected by a password, so there is no preview of it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is protected in a way the preview cannot open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is damaged or is not a PDF document.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous Page (Page Up)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Page (Page Down)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit to Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is not there any more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no preview of “%1” (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” has no pages.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no preview of “%1”: its kind of image cannot be read here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is too large to preview (%2 × %3 pixels).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” cannot be shown: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only the first %1 are shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrintOnFileProcessor</name>
    <message>
        <source>The document was not printed
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The document was not printed
The print client (lp) is not installed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The document was not printed on “%1”
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF sent to the printer %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrintOnSettings</name>
    <message>
        <source>No printer is chosen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is not the name of a printer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is Tolvaran&apos;s own printer; printing on it would bring the job back here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The number of copies must be between 1 and %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is not a way of printing on the sides of the paper.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” is not the name of a paper size.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no printer “%1”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” prints to Tolvaran itself; printing on it would bring the job back here.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrinterPage</name>
    <message>
        <source>Re&amp;move Driver…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Printer Se&amp;ttings…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make Tolvaran the Default PDF &amp;Application…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A job that could not be delivered waits here until Retry delivers it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Clear…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print driver</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF files opened from the file manager then come to Tolvaran, which delivers them like print jobs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed jobs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Printer log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The print backend has written nothing to %1 yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Tolvaran print driver is installed and up to date: print to the printer “Print to Tolvaran” from any program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re&amp;install Driver…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The installed print driver is not the one of this version of Tolvaran, or is incomplete. Install it again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Install Driver…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The print driver is not installed: print jobs cannot reach Tolvaran.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Delete %n failed job(s)?
They are removed from Failed Jobs and cannot be delivered afterwards.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SharingPage</name>
    <message>
        <source>“%1” is not a port: type a number from 1 to %2, or leave the field empty to let the system pick a free port.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serve the printed pages as a web page and an RSS &amp;feed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listen on &amp;all network addresses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning: every device on your local network can then read the printed pages of the feed, without a password. Off, only programs on this computer can.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share the Tolvaran printer with phones and tablets on the local &amp;network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page feed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serves the files in %1 to web browsers and feed readers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P&amp;ort:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>any free port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Addresses:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Printer sharing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Announces the print queue “Print to Tolvaran” on the local network as an AirPrint printer, so that phones and tablets nearby can print to Tolvaran. The print server must share the queue as well: turn on printer sharing in CUPS (for example “cupsctl --share-printers” and “lpadmin -p Print_to_Tolvaran -o printer-is-shared=true”).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page feed is off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not listening: port %1 could not be opened; another program may be using it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not listening: the server could not start; see the log.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listening on port %1, on every network address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listening on port %1, for this computer only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Web page %1 &amp;nbsp; Feed %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none while the server does not listen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not shared.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shared on the local network as “AirPrint Tolvaran”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not shared yet: the print server has not announced the queue “Print to Tolvaran” on this computer. Once it shares the queue, Tolvaran shares it at once.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not shared: the print server announces the queue for phones itself, or the announcement failed; see the log.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrayMenu</name>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deliver PDF Files…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Take Screenshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delivering…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delivering “%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n failed job(s) waiting for a retry</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Ready for print jobs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry Failed Jobs (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrayShell</name>
    <message>
        <source>Tolvaran</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WatchedFolder</name>
    <message>
        <source>The folder “%1” is not watched: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it was moved away</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it was removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The watched folder “%1” is no longer watched: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WorkflowsPage</name>
    <message>
        <source>My %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Remove…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re&amp;move…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Install Package…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;New Plug-in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Fil&amp;ter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plug-ins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destinations that hand each document to a workflow of yours.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Steps that change a document before a destination delivers it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Double-click a workflow, or press Return, to open it in its editor. Packages (.tolplugin, .tolfilter) install into these folders.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From the Sample “%1”…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No samples are installed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the plug-in “%1”?
Its workflow is deleted from %2. Destinations that deliver to it stop working until a plug-in of that name is there again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the filter “%1”?
Its workflow is deleted from %2. Destinations that apply it show an alert and deliver without it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How to make a workflow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Workflows as PDF actions</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Turns printing into delivery. Started again while it runs, it hands its files, links and requests to the running instance and exits.

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run in the background, without windows.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Process the jobs waiting in the spool.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deliver the given links or files in place.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose PDF files to deliver (copies of them).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files or URLs to open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[FILE|URL…]</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
