<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CollectedDelivery</name>
    <message>
        <source>nothing is collected</source>
        <translation>nichts ist gesammelt</translation>
    </message>
    <message>
        <source>its destination is gone</source>
        <translation>sein Ziel gibt es nicht mehr</translation>
    </message>
    <message>
        <source>The collected documents were not delivered
Their destination is gone; they stay collected until you discard them.</source>
        <translation>Die gesammelten Dokumente wurden nicht zugestellt
Ihr Ziel gibt es nicht mehr; sie bleiben gesammelt, bis Sie sie verwerfen.</translation>
    </message>
    <message>
        <source>no temporary folder</source>
        <translation>kein temporärer Ordner</translation>
    </message>
    <message>
        <source>the documents could not be joined</source>
        <translation>die Dokumente konnten nicht zusammengefügt werden</translation>
    </message>
    <message>
        <source>The collected documents were not delivered
None of them could be read; they stay collected until you discard them.</source>
        <translation>Die gesammelten Dokumente wurden nicht zugestellt
Keines davon konnte gelesen werden; sie bleiben gesammelt, bis Sie sie verwerfen.</translation>
    </message>
    <message>
        <source>Some collected documents were left out
%1 could not be read (the file is damaged). The others were joined; these stay collected until you discard them.</source>
        <translation>Einige gesammelte Dokumente wurden ausgelassen
%1 konnte nicht gelesen werden (die Datei ist beschädigt). Die übrigen wurden zusammengefügt; die ausgelassenen bleiben gesammelt, bis Sie sie verwerfen.</translation>
    </message>
    <message>
        <source>delivery failed</source>
        <translation>Zustellung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Delivery failed</source>
        <translation>Zustellung fehlgeschlagen</translation>
    </message>
    <message>
        <source>&quot;%1&quot;: delivery failed. The documents stay collected.</source>
        <translation>„%1“: Zustellung fehlgeschlagen. Die Dokumente bleiben gesammelt.</translation>
    </message>
</context>
<context>
    <name>CollectedMenu</name>
    <message>
        <source>%1 for “%2”</source>
        <translation>%1 für „%2“</translation>
    </message>
    <message>
        <source>Deliver Now</source>
        <translation>Jetzt zustellen</translation>
    </message>
    <message>
        <source>Reorder…</source>
        <translation>Neu ordnen …</translation>
    </message>
    <message>
        <source>Discard…</source>
        <translation>Verwerfen …</translation>
    </message>
    <message>
        <source>Deliver the collected documents as one PDF
Name the PDF for “%1”:</source>
        <translation>Die gesammelten Dokumente als ein PDF zustellen
Name des PDF für „%1“:</translation>
    </message>
    <message>
        <source>Deliver</source>
        <translation>Zustellen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The documents could not be reordered
The collection changed meanwhile; open Reorder… again to see it as it is now.</source>
        <translation>Die Dokumente konnten nicht neu geordnet werden
Die Sammlung hat sich inzwischen geändert; öffnen Sie „Neu ordnen …“ erneut, um sie in ihrem jetzigen Stand zu sehen.</translation>
    </message>
    <message>
        <source>Discard the documents collected for “%1”?
%2. They are deleted and not delivered.</source>
        <translation>Die für „%1“ gesammelten Dokumente verwerfen?
%2. Sie werden gelöscht und nicht zugestellt.</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
</context>
<context>
    <name>Collection</name>
    <message>
        <source>1 page</source>
        <translation>1 Seite</translation>
    </message>
    <message>
        <source>%1 pages</source>
        <translation>%1 Seiten</translation>
    </message>
    <message>
        <source>1 document</source>
        <translation>1 Dokument</translation>
    </message>
    <message>
        <source>%1 documents</source>
        <translation>%1 Dokumenten</translation>
    </message>
    <message>
        <source>Collected: %1 in %2</source>
        <translation>Gesammelt: %1 in %2</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Capture a web page as a PDF; prints the PDF&apos;s path.</source>
        <translation>Erfasst eine Webseite als PDF; gibt den Pfad des PDFs aus.</translation>
    </message>
    <message>
        <source>Print documents through their applications (PDF files are delivered at once); without files, the front document of the frontmost application.</source>
        <translation>Druckt Dokumente über ihre Anwendungen (PDF-Dateien werden sofort zugestellt); ohne Dateien das vorderste Dokument der vordersten Anwendung.</translation>
    </message>
    <message>
        <source>Deliver copies of PDF files like print jobs, by default to the default destination; the files stay as they are.</source>
        <translation>Stellt Kopien von PDF-Dateien wie Druckaufträge zu, ohne Angabe an das Standardziel; die Dateien bleiben unverändert.</translation>
    </message>
    <message>
        <source>Print the default destination, or set it (&quot;Ask&quot;: ask for every job).</source>
        <translation>Gibt das Standardziel aus oder legt es fest („Ask“: bei jedem Auftrag fragen).</translation>
    </message>
    <message>
        <source>Show the preferences.</source>
        <translation>Zeigt die Einstellungen.</translation>
    </message>
    <message>
        <source>Pick an area of the screen and deliver it as a PDF.</source>
        <translation>Wählt einen Bildschirmbereich und stellt ihn als PDF zu.</translation>
    </message>
    <message>
        <source>List the destinations in menu order: identifier, kind and name, tab-separated; --json gives every attribute.</source>
        <translation>Listet die Ziele in Menüreihenfolge auf: Kennung, Art und Name, durch Tabulatoren getrennt; --json gibt alle Attribute aus.</translation>
    </message>
    <message>
        <source>Write every destination into a settings file.</source>
        <translation>Schreibt alle Ziele in eine Einstellungsdatei.</translation>
    </message>
    <message>
        <source>Merge the destinations of a settings file and save them.</source>
        <translation>Übernimmt die Ziele einer Einstellungsdatei und speichert sie.</translation>
    </message>
    <message>
        <source>List what destinations that collect are holding: identifier, pages, documents and name, tab-separated; --json gives every document.</source>
        <translation>Listet auf, was sammelnde Ziele bereithalten: Kennung, Seiten, Dokumente und Name, durch Tabulatoren getrennt; --json gibt jedes Dokument aus.</translation>
    </message>
    <message>
        <source>Join what the destination holds into one PDF and deliver it; prints the delivered path.</source>
        <translation>Fügt zusammen, was das Ziel bereithält, zu einem PDF und stellt es zu; gibt den zugestellten Pfad aus.</translation>
    </message>
    <message>
        <source>List the last deliveries, newest first: time, destination, title and the delivered file or why it failed, tab-separated; --json gives every field.</source>
        <translation>Listet die letzten Zustellungen auf, die neueste zuerst: Zeit, Ziel, Titel und die zugestellte Datei oder der Grund des Fehlschlags, durch Tabulatoren getrennt; --json gibt alle Felder aus.</translation>
    </message>
    <message>
        <source>Describe the commands, or one of them.</source>
        <translation>Beschreibt die Befehle oder einen davon.</translation>
    </message>
    <message>
        <source>Deliver towards this destination (name or identifier).</source>
        <translation>An dieses Ziel zustellen (Name oder Kennung).</translation>
    </message>
    <message>
        <source>Show the page while it is captured, and leave it open.</source>
        <translation>Die Seite während der Erfassung zeigen und geöffnet lassen.</translation>
    </message>
    <message>
        <source>Seconds between the end of the load and printing (at least 1).</source>
        <translation>Sekunden zwischen dem Ende des Ladens und dem Drucken (mindestens 1).</translation>
    </message>
    <message>
        <source>Print background colours and images.</source>
        <translation>Hintergrundfarben und -bilder drucken.</translation>
    </message>
    <message>
        <source>Collect the page&apos;s readable text instead of scrolling it.</source>
        <translation>Den lesbaren Text der Seite sammeln, statt sie zu blättern.</translation>
    </message>
    <message>
        <source>Script to run in the page after it loaded.</source>
        <translation>Skript, das nach dem Laden in der Seite ausgeführt wird.</translation>
    </message>
    <message>
        <source>Style sheet to add to the page after it loaded.</source>
        <translation>Stylesheet, das der Seite nach dem Laden hinzugefügt wird.</translation>
    </message>
    <message>
        <source>Every attribute, as a JSON array.</source>
        <translation>Alle Attribute als JSON-Array.</translation>
    </message>
    <message>
        <source>The joined document&apos;s title (else its first job&apos;s).</source>
        <translation>Titel des zusammengefügten Dokuments (sonst der seines ersten Auftrags).</translation>
    </message>
    <message>
        <source>The page&apos;s address.</source>
        <translation>Die Adresse der Seite.</translation>
    </message>
    <message>
        <source>Files (paths or file URLs).</source>
        <translation>Dateien (Pfade oder Datei-URLs).</translation>
    </message>
    <message>
        <source>A destination&apos;s name or identifier.</source>
        <translation>Name oder Kennung eines Ziels.</translation>
    </message>
    <message>
        <source>The settings file.</source>
        <translation>Die Einstellungsdatei.</translation>
    </message>
    <message>
        <source>A command.</source>
        <translation>Ein Befehl.</translation>
    </message>
    <message>
        <source>not a URL: %1</source>
        <translation>keine URL: %1</translation>
    </message>
    <message>
        <source>--wait takes a number of seconds</source>
        <translation>--wait erwartet eine Anzahl Sekunden</translation>
    </message>
    <message>
        <source>the destination&apos;s name is empty</source>
        <translation>der Name des Ziels ist leer</translation>
    </message>
    <message>
        <source>Commands (each hands its request to the running Tolvaran, starting it when needed):
</source>
        <translation>Befehle (jeder übergibt seine Anfrage an das laufende Tolvaran und startet es bei Bedarf):
</translation>
    </message>
    <message>
        <source>Run &quot;tolvaran help COMMAND&quot; for a command&apos;s options; the manual page is tolvaran(1).</source>
        <translation>„tolvaran help BEFEHL“ zeigt die Optionen eines Befehls; die Handbuchseite ist tolvaran(1).</translation>
    </message>
    <message>
        <source>missing argument</source>
        <translation>Argument fehlt</translation>
    </message>
    <message>
        <source>too many arguments</source>
        <translation>zu viele Argumente</translation>
    </message>
    <message>
        <source>not sent: %1</source>
        <translation>nicht gesendet: %1</translation>
    </message>
</context>
<context>
    <name>CopyFileProcessor</name>
    <message>
        <source>File Copied</source>
        <translation>Datei kopiert</translation>
    </message>
</context>
<context>
    <name>DesktopNotifications</name>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Im Ordner anzeigen</translation>
    </message>
    <message>
        <source>Tolvaran ready</source>
        <translation>Tolvaran ist bereit</translation>
    </message>
</context>
<context>
    <name>DestinationCreation</name>
    <message>
        <source>New Destination</source>
        <translation>Neues Ziel</translation>
    </message>
</context>
<context>
    <name>DestinationDragController</name>
    <message>
        <source>Only an application, a workflow or a folder can become a destination.</source>
        <translation>Nur eine Anwendung, ein Workflow oder ein Ordner kann ein Ziel werden.</translation>
    </message>
    <message>
        <source>“%1” cannot be found.</source>
        <translation>„%1“ wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>The destinations cannot be changed now.</source>
        <translation>Die Ziele können gerade nicht geändert werden.</translation>
    </message>
    <message>
        <source>“%1” cannot become a destination: only an application, a workflow or a folder can.</source>
        <translation>„%1“ kann kein Ziel werden: Das können nur eine Anwendung, ein Workflow oder ein Ordner.</translation>
    </message>
    <message>
        <source>“%1” is not an application.</source>
        <translation>„%1“ ist keine Anwendung.</translation>
    </message>
    <message>
        <source>“%1” has no name to show.</source>
        <translation>„%1“ hat keinen anzeigbaren Namen.</translation>
    </message>
    <message>
        <source>“%1” is not an installed application.</source>
        <translation>„%1“ ist keine installierte Anwendung.</translation>
    </message>
</context>
<context>
    <name>DestinationKinds</name>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Dropbox Folder</source>
        <translation>Dropbox-Ordner</translation>
    </message>
    <message>
        <source>Music Library</source>
        <translation>Musikbibliothek</translation>
    </message>
    <message>
        <source>Kindle</source>
        <translation>Kindle</translation>
    </message>
    <message>
        <source>Book Library</source>
        <translation>Buchbibliothek</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Anwendung</translation>
    </message>
    <message>
        <source>Workflow</source>
        <translation>Workflow</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Drucker</translation>
    </message>
</context>
<context>
    <name>DestinationListModel</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>In Menu</source>
        <translation>Im Menü</translation>
    </message>
    <message>
        <source>Icon</source>
        <translation>Symbol</translation>
    </message>
    <message>
        <source>Offered in the destination chooser and the tray menu</source>
        <translation>In der Zielauswahl und im Menü des Infobereichs angeboten</translation>
    </message>
</context>
<context>
    <name>DestinationPanel</name>
    <message>
        <source>Choose Destination</source>
        <translation>Ziel auswählen</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Set up destinations; the job waits in Failed Jobs</source>
        <translation>Richten Sie Ziele ein; der Auftrag wartet unter „Fehlgeschlagene Aufträge“</translation>
    </message>
    <message>
        <source>&amp;Collect</source>
        <translation>&amp;Sammeln</translation>
    </message>
    <message>
        <source>Hold the jobs in the destination&apos;s collection instead of delivering them (Shift+Return)</source>
        <translation>Die Aufträge in der Sammlung des Ziels zurückhalten, statt sie zuzustellen (Umschalt+Eingabe)</translation>
    </message>
</context>
<context>
    <name>DestinationPanelView</name>
    <message>
        <source>(no name)</source>
        <translation>(ohne Namen)</translation>
    </message>
    <message>
        <source>Destinations</source>
        <translation>Ziele</translation>
    </message>
</context>
<context>
    <name>DestinationPropertiesController</name>
    <message>
        <source>One-sided</source>
        <translation>Einseitig</translation>
    </message>
    <message>
        <source>Two-sided, long edge</source>
        <translation>Beidseitig, lange Kante</translation>
    </message>
    <message>
        <source>Two-sided, short edge</source>
        <translation>Beidseitig, kurze Kante</translation>
    </message>
    <message>
        <source>Choose Application</source>
        <translation>Anwendung auswählen</translation>
    </message>
    <message>
        <source>Applications (*.desktop)</source>
        <translation>Anwendungen (*.desktop)</translation>
    </message>
    <message>
        <source>Choose Folder</source>
        <translation>Ordner auswählen</translation>
    </message>
    <message>
        <source>Paste &amp;Icon</source>
        <translation>Symbol einfü&amp;gen</translation>
    </message>
    <message>
        <source>Use the picture on the clipboard as the destination&apos;s icon</source>
        <translation>Das Bild aus der Zwischenablage als Symbol des Ziels verwenden</translation>
    </message>
    <message>
        <source>Show the icon of the destination&apos;s kind again</source>
        <translation>Wieder das Symbol der Zielart zeigen</translation>
    </message>
    <message>
        <source>Capt&amp;ure Icon…</source>
        <translation>&amp;Symbol aufnehmen …</translation>
    </message>
    <message>
        <source>Pick an area of the screen as the destination&apos;s icon</source>
        <translation>Einen Bildschirmbereich als Symbol des Ziels wählen</translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation>&amp;Name:</translation>
    </message>
    <message>
        <source>The document&apos;s own name</source>
        <translation>Der eigene Name des Dokuments</translation>
    </message>
    <message>
        <source>%t is replaced by the document&apos;s title, %u by the user who printed it and %h by the computer it came from. With braces: %{title}, %{user}, %{host}, %{jobid}, %{pages}, %{date}, %{time}, %{date:yyyy-MM-dd} (any date format) and %{counter} or %{counter:4}, a running number of this destination.</source>
        <translation>%t wird durch den Titel des Dokuments ersetzt, %u durch den Benutzer, der es gedruckt hat, und %h durch den Rechner, von dem es kam. Mit geschweiften Klammern: %{title}, %{user}, %{host}, %{jobid}, %{pages}, %{date}, %{time}, %{date:yyyy-MM-dd} (beliebiges Datumsformat) und %{counter} oder %{counter:4}, eine laufende Nummer dieses Ziels.</translation>
    </message>
    <message>
        <source>File na&amp;me:</source>
        <translation>Dateina&amp;me:</translation>
    </message>
    <message>
        <source>%t title, %u user, %h computer
%{date} %{time} %{pages} %{jobid} %{counter}</source>
        <translation>%t Titel, %u Benutzer, %h Rechner
%{date} %{time} %{pages} %{jobid} %{counter}</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keiner</translation>
    </message>
    <message>
        <source>Fil&amp;ter:</source>
        <translation>Fil&amp;ter:</translation>
    </message>
    <message>
        <source>&amp;Compress the PDF</source>
        <translation>PDF &amp;komprimieren</translation>
    </message>
    <message>
        <source>O&amp;verwrite a file of the same name</source>
        <translation>Datei gleichen Namens &amp;überschreiben</translation>
    </message>
    <message>
        <source>As&amp;k where to save each document</source>
        <translation>Für &amp;jedes Dokument fragen, wo es gespeichert wird</translation>
    </message>
    <message>
        <source>Hold jobs until Deliver Now joins them into one PDF</source>
        <translation>Aufträge bis „Jetzt zustellen“ zu einem PDF sammeln</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen …</translation>
    </message>
    <message>
        <source>F&amp;older:</source>
        <translation>&amp;Ordner:</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Default PDF Viewer</source>
        <translation>Standard-PDF-Betrachter</translation>
    </message>
    <message>
        <source>&amp;Browse…</source>
        <translation>Durc&amp;hsuchen …</translation>
    </message>
    <message>
        <source>Applicati&amp;on:</source>
        <translation>&amp;Programm:</translation>
    </message>
    <message>
        <source>Choose a plug-in</source>
        <translation>Plug-in auswählen</translation>
    </message>
    <message>
        <source>Plug-in:</source>
        <translation>Plug-in:</translation>
    </message>
    <message>
        <source>Hand the job file itself to the workflow</source>
        <translation>Die Auftragsdatei selbst an den Workflow übergeben</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Auth&amp;or:</source>
        <translation>Aut&amp;or:</translation>
    </message>
    <message>
        <source>Copy to the device over USB</source>
        <translation>Über USB auf das Gerät kopieren</translation>
    </message>
    <message>
        <source>Hand to the Send to Kindle program</source>
        <translation>An das Programm „Send to Kindle“ übergeben</translation>
    </message>
    <message>
        <source>Transfer:</source>
        <translation>Übertragung:</translation>
    </message>
    <message>
        <source>Chosen in the message</source>
        <translation>In der Nachricht gewählt</translation>
    </message>
    <message>
        <source>Recipient:</source>
        <translation>Empfänger:</translation>
    </message>
    <message>
        <source>Choose a printer</source>
        <translation>Drucker auswählen</translation>
    </message>
    <message>
        <source>Printer:</source>
        <translation>Drucker:</translation>
    </message>
    <message>
        <source>Copies:</source>
        <translation>Kopien:</translation>
    </message>
    <message>
        <source>The printer&apos;s own</source>
        <translation>Vorgabe des Druckers</translation>
    </message>
    <message>
        <source>Sides:</source>
        <translation>Seiten:</translation>
    </message>
    <message>
        <source>The printer&apos;s own (A4, Letter …)</source>
        <translation>Vorgabe des Druckers (A4, Letter …)</translation>
    </message>
    <message>
        <source>Paper:</source>
        <translation>Papier:</translation>
    </message>
    <message>
        <source>No destination selected</source>
        <translation>Kein Ziel ausgewählt</translation>
    </message>
    <message>
        <source>The document&apos;s default application</source>
        <translation>Die Standardanwendung des Dokuments</translation>
    </message>
    <message>
        <source>%1 (not installed)</source>
        <translation>%1 (nicht installiert)</translation>
    </message>
    <message>
        <source>Example: %1</source>
        <translation>Beispiel: %1</translation>
    </message>
    <message>
        <source>A name of only spaces is not taken: a destination needs a name.</source>
        <translation>Ein Name nur aus Leerzeichen wird nicht übernommen: Ein Ziel braucht einen Namen.</translation>
    </message>
    <message>
        <source>“%1” is not one plain e-mail address.</source>
        <translation>„%1“ ist nicht genau eine einfache E-Mail-Adresse.</translation>
    </message>
    <message>
        <source>The picture on the clipboard cannot be the icon
%1</source>
        <translation>Das Bild aus der Zwischenablage kann nicht das Symbol sein
%1</translation>
    </message>
    <message>
        <source>Change Application</source>
        <translation>Anwendung ändern</translation>
    </message>
    <message>
        <source>%1 is not an application
Choose the desktop entry (a .desktop file) of an application.</source>
        <translation>%1 ist keine Anwendung
Wählen Sie den Desktop-Eintrag (eine .desktop-Datei) einer Anwendung.</translation>
    </message>
    <message>
        <source>Clear Icon</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Copy a sharing &amp;link after each delivery</source>
        <translation>Nach jeder Zustellung einen Freigabelink ko&amp;pieren</translation>
    </message>
    <message>
        <source>Eject the device after c&amp;opying</source>
        <translation>Gerät nach dem K&amp;opieren auswerfen</translation>
    </message>
</context>
<context>
    <name>DestinationStore</name>
    <message>
        <source>The folder “%1” could not be read.</source>
        <translation>Der Ordner „%1“ konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The folder could not be created.</source>
        <translation>Der Ordner konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>“%1” is a file.</source>
        <translation>„%1“ ist eine Datei.</translation>
    </message>
    <message>
        <source>You don’t have permission to write in “%1”.</source>
        <translation>Sie haben keine Berechtigung, in „%1“ zu schreiben.</translation>
    </message>
    <message>
        <source>The folder “%1” couldn’t be created.</source>
        <translation>Der Ordner „%1“ konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>There was an error creating or loading the application&apos;s saved data.</source>
        <translation>Beim Erstellen oder Laden der gespeicherten Daten der Anwendung ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>Expected a folder to store application data, found a file (%1).</source>
        <translation>Für die Daten der Anwendung wurde ein Ordner erwartet, aber eine Datei gefunden (%1).</translation>
    </message>
    <message>
        <source>Failed to initialize the application&apos;s saved data</source>
        <translation>Die gespeicherten Daten der Anwendung konnten nicht eingerichtet werden</translation>
    </message>
</context>
<context>
    <name>DestinationsPage</name>
    <message>
        <source>&amp;Add</source>
        <translation>H&amp;inzufügen</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>E&amp;xport Selected…</source>
        <translation>E&amp;xportieren …</translation>
    </message>
    <message>
        <source>%1…</source>
        <translation>%1 …</translation>
    </message>
    <message>
        <source>Default PDF Viewer…</source>
        <translation>Standard-PDF-Betrachter …</translation>
    </message>
    <message>
        <source>&amp;Browse…</source>
        <translation>&amp;Durchsuchen …</translation>
    </message>
    <message>
        <source>Other Workflow…</source>
        <translation>Anderer Workflow …</translation>
    </message>
    <message>
        <source>%1 is not an application
Choose the desktop entry (a .desktop file) of an application.</source>
        <translation>%1 ist keine Anwendung
Wählen Sie den Desktop-Eintrag (eine .desktop-Datei) einer Anwendung.</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Erstellen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Create new destination with name:
</source>
        <translation>Neues Ziel mit folgendem Namen erstellen:
</translation>
    </message>
</context>
<context>
    <name>DocMenuDestinationController</name>
    <message>
        <source>Default Destination</source>
        <translation>Standardziel</translation>
    </message>
    <message>
        <source>Ask every time</source>
        <translation>Jedes Mal fragen</translation>
    </message>
</context>
<context>
    <name>DropboxFileProcessor</name>
    <message>
        <source>File sent to the Dropbox</source>
        <translation>Datei an Dropbox gesendet</translation>
    </message>
</context>
<context>
    <name>EmailFileProcessor</name>
    <message>
        <source>No message was made
The recipient “%1” is not an e-mail address.</source>
        <translation>Es wurde keine Nachricht erstellt
Der Empfänger „%1“ ist keine E-Mail-Adresse.</translation>
    </message>
    <message>
        <source>No message was made
The desktop&apos;s mail opener (xdg-email, package xdg-utils) is not installed.</source>
        <translation>Es wurde keine Nachricht erstellt
Das E-Mail-Programm der Arbeitsumgebung (xdg-email, Paket xdg-utils) ist nicht installiert.</translation>
    </message>
    <message>
        <source>No message was made
The desktop&apos;s mail opener could not be started.</source>
        <translation>Es wurde keine Nachricht erstellt
Das E-Mail-Programm der Arbeitsumgebung konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>No message was made
The mail program could not be opened (status %1).</source>
        <translation>Es wurde keine Nachricht erstellt
Das E-Mail-Programm konnte nicht geöffnet werden (Status %1).</translation>
    </message>
    <message>
        <source>PDF attached to a new message</source>
        <translation>PDF an eine neue Nachricht angehängt</translation>
    </message>
</context>
<context>
    <name>FailedJobs</name>
    <message>
        <source>not delivered: cancelled, kept in Failed Jobs</source>
        <translation>nicht zugestellt: abgebrochen, unter „Fehlgeschlagene Aufträge“ aufbewahrt</translation>
    </message>
    <message>
        <source>not delivered: cancelled</source>
        <translation>nicht zugestellt: abgebrochen</translation>
    </message>
    <message>
        <source>&quot;%1&quot;: %2.</source>
        <translation>„%1“: %2.</translation>
    </message>
    <message>
        <source> It is kept in Failed Jobs until Retry delivers it.</source>
        <translation> Er bleibt unter „Fehlgeschlagene Aufträge“, bis „Erneut zustellen“ ihn zustellt.</translation>
    </message>
    <message>
        <source>Delivery failed</source>
        <translation>Zustellung fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>GeneralPage</name>
    <message>
        <source>Open the chooser at the mouse p&amp;ointer</source>
        <translation>Zielauswahl am &amp;Mauszeiger öffnen</translation>
    </message>
    <message>
        <source>Hide &amp;banners while a Tolvaran window is active</source>
        <translation>Kei&amp;ne Mitteilungen bei aktivem Tolvaran-Fenster</translation>
    </message>
    <message>
        <source>Show the icon in the tr&amp;ay</source>
        <translation>Symbol im &amp;Infobereich zeigen</translation>
    </message>
    <message>
        <source>This desktop shows no tray icons.</source>
        <translation>Diese Arbeitsumgebung zeigt keine Symbole im Infobereich.</translation>
    </message>
    <message>
        <source>Show Tolvaran in the tas&amp;kbar</source>
        <translation>Tolvaran in der Tas&amp;kleiste zeigen</translation>
    </message>
    <message>
        <source>Start Tolvaran at &amp;login, in the background</source>
        <translation>Bei der Anm&amp;eldung im Hintergrund starten</translation>
    </message>
    <message>
        <source>Check for a new &amp;version once a day</source>
        <translation>Einmal täglich nach einer neuen &amp;Version suchen</translation>
    </message>
    <message>
        <source>Print jobs</source>
        <translation>Druckaufträge</translation>
    </message>
    <message>
        <source>Default desti&amp;nation:</source>
        <translation>&amp;Standardziel:</translation>
    </message>
    <message>
        <source>Jobs that name no destination go here. With “Ask every time” the chooser asks where each one goes.</source>
        <translation>Aufträge ohne eigenes Ziel gehen hierhin. Mit „Jedes Mal fragen“ fragt die Zielauswahl bei jedem Auftrag, wohin er soll.</translation>
    </message>
    <message>
        <source>Banners</source>
        <translation>Mitteilungen</translation>
    </message>
    <message>
        <source>To turn Tolvaran&apos;s banners off entirely, use the desktop&apos;s notification settings.</source>
        <translation>Um die Mitteilungen von Tolvaran ganz abzuschalten, verwenden Sie die Benachrichtigungseinstellungen der Arbeitsumgebung.</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Arbeitsumgebung</translation>
    </message>
    <message>
        <source>Takes effect the next time Tolvaran starts.</source>
        <translation>Wirkt beim nächsten Start von Tolvaran.</translation>
    </message>
    <message>
        <source>Reads the project&apos;s update feed and shows the newest version here. Each check sends when this installation was first started, nothing else. Updates themselves come through your package manager.</source>
        <translation>Liest den Aktualisierungs-Feed des Projekts und zeigt hier die neueste Version. Jede Prüfung sendet nur, wann diese Installation zum ersten Mal gestartet wurde. Die Aktualisierungen selbst kommen über Ihre Paketverwaltung.</translation>
    </message>
    <message>
        <source>This installation has no update feed: updates come through your package manager.</source>
        <translation>Diese Installation hat keinen Aktualisierungs-Feed: Aktualisierungen kommen über Ihre Paketverwaltung.</translation>
    </message>
    <message>
        <source>The last check could not reach the update feed.</source>
        <translation>Die letzte Prüfung konnte den Aktualisierungs-Feed nicht erreichen.</translation>
    </message>
    <message>
        <source>The last check was answered with HTTP status %1.</source>
        <translation>Die letzte Prüfung wurde mit dem HTTP-Status %1 beantwortet.</translation>
    </message>
    <message>
        <source>The update feed names no version.</source>
        <translation>Der Aktualisierungs-Feed nennt keine Version.</translation>
    </message>
    <message>
        <source>Newest version: %1. This is the newest version.</source>
        <translation>Neueste Version: %1. Dies ist die neueste Version.</translation>
    </message>
    <message>
        <source>Newest version: %1 (this is %2).</source>
        <translation>Neueste Version: %1 (dies ist %2).</translation>
    </message>
    <message>
        <source>Ask every time</source>
        <translation>Jedes Mal fragen</translation>
    </message>
    <message>
        <source>%1 (no such destination)</source>
        <translation>%1 (kein solches Ziel)</translation>
    </message>
    <message>
        <source>Tolvaran could not change whether it starts at login.
%1</source>
        <translation>Tolvaran konnte nicht ändern, ob es bei der Anmeldung startet.
%1</translation>
    </message>
    <message>
        <source>Chooser colu&amp;mns:</source>
        <translation>S&amp;palten der Zielauswahl:</translation>
    </message>
</context>
<context>
    <name>HandedDocuments</name>
    <message>
        <source>it points to a file that no longer exists</source>
        <translation>die Verknüpfung zeigt auf eine Datei, die es nicht mehr gibt</translation>
    </message>
    <message>
        <source>it no longer exists</source>
        <translation>die Datei gibt es nicht mehr</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>es ist ein Ordner</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>die Datei kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>it is not a PDF document</source>
        <translation>die Datei ist kein PDF-Dokument</translation>
    </message>
    <message>
        <source>“%1” was not delivered: %2.</source>
        <translation>„%1“ wurde nicht zugestellt: %2.</translation>
    </message>
    <message>
        <source>1 other file was refused too.</source>
        <translation>1 weitere Datei wurde ebenfalls abgelehnt.</translation>
    </message>
    <message>
        <source>%1 other files were refused too.</source>
        <translation>%1 weitere Dateien wurden ebenfalls abgelehnt.</translation>
    </message>
</context>
<context>
    <name>HistoryActions</name>
    <message>
        <source>Untitled</source>
        <translation>Ohne Titel</translation>
    </message>
    <message>
        <source>%1 → %2, %3</source>
        <translation>%1 → %2, %3</translation>
    </message>
    <message>
        <source>%1 → %2 failed, %3</source>
        <translation>%1 → %2 fehlgeschlagen, %3</translation>
    </message>
    <message>
        <source>“%1” is no longer there
%2 was moved or deleted after it was delivered.</source>
        <translation>„%1“ ist nicht mehr da
%2 wurde nach der Zustellung verschoben oder gelöscht.</translation>
    </message>
    <message>
        <source>&amp;Reveal</source>
        <translation>&amp;Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Öffnen</translation>
    </message>
    <message>
        <source>Deliver &amp;Again to</source>
        <translation>&amp;Erneut zustellen an</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen …</translation>
    </message>
</context>
<context>
    <name>HistoryPage</name>
    <message>
        <source>&amp;Keep a history of deliveries</source>
        <translation>&amp;Verlauf der Zustellungen führen</translation>
    </message>
    <message>
        <source>&amp;Reveal</source>
        <translation>&amp;Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Öffnen</translation>
    </message>
    <message>
        <source>Deliver &amp;Again to…</source>
        <translation>&amp;Erneut zustellen an …</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Delivered file</source>
        <translation>Zugestellte Datei</translation>
    </message>
    <message>
        <source>Delivery history</source>
        <translation>Zustellverlauf</translation>
    </message>
    <message numerus="yes">
        <source>The last %n deliveries and failures are kept, newest first. Off, none are kept and the history is forgotten at once.</source>
        <translation>
            <numerusform>Nur der letzte Eintrag (%n Zustellung oder Fehlschlag) wird aufbewahrt. Ausgeschaltet wird nichts aufbewahrt, und der Verlauf wird sofort vergessen.</numerusform>
            <numerusform>Die letzten %n Zustellungen und Fehlschläge werden aufbewahrt, die neuesten zuerst. Ausgeschaltet wird nichts aufbewahrt, und der Verlauf wird sofort vergessen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
</context>
<context>
    <name>IntroController</name>
    <message>
        <source>&lt;h2&gt;Welcome to Tolvaran&lt;/h2&gt;&lt;p&gt;Tolvaran delivers what you print. Print from any program to the printer &lt;b&gt;Print to Tolvaran&lt;/b&gt;, and Tolvaran puts the document where you want it: in a folder, in an application, in a synchronised folder, in a book library, on a reading device or into a workflow of your own.&lt;/p&gt;&lt;p&gt;The destinations are in Tolvaran&apos;s window, under Destinations.&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Willkommen bei Tolvaran&lt;/h2&gt;&lt;p&gt;Tolvaran stellt zu, was Sie drucken. Drucken Sie aus einem beliebigen Programm auf den Drucker &lt;b&gt;Print to Tolvaran&lt;/b&gt;, und Tolvaran legt das Dokument dort ab, wo Sie es haben möchten: in einem Ordner, in einer Anwendung, in einem synchronisierten Ordner, in einer Buchbibliothek, auf einem Lesegerät oder in einem eigenen Workflow.&lt;/p&gt;&lt;p&gt;Die Ziele finden Sie im Fenster von Tolvaran unter „Ziele“.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&amp;Install the Printer…</source>
        <translation>Drucker &amp;installieren …</translation>
    </message>
    <message>
        <source>Tolvaran on the &amp;Web</source>
        <translation>Tolvaran im &amp;Web</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Welcome to Tolvaran</source>
        <translation>Willkommen bei Tolvaran</translation>
    </message>
    <message>
        <source>The printer “Print to Tolvaran” is installed: it is in the print dialog of every program.</source>
        <translation>Der Drucker „Print to Tolvaran“ ist installiert: Er steht im Druckdialog jedes Programms.</translation>
    </message>
    <message>
        <source>The printer “Print to Tolvaran” is not installed yet. Installing it asks for an administrator&apos;s password.</source>
        <translation>Der Drucker „Print to Tolvaran“ ist noch nicht installiert. Zur Installation wird das Passwort eines Administrators abgefragt.</translation>
    </message>
</context>
<context>
    <name>KindleFileProcessor</name>
    <message>
        <source>Kindle not found. Please connected it to your Mac using USB cable and try again.</source>
        <translation>Kein Kindle gefunden. Bitte schließen Sie ihn per USB-Kabel an Ihren Rechner an und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>PDF sent to the Kindle</source>
        <translation>PDF an den Kindle gesendet</translation>
    </message>
    <message>
        <source>The &apos;Send to Kindle&apos; app may not be installed properly.</source>
        <translation>Das Programm „Send to Kindle“ ist möglicherweise nicht richtig installiert.</translation>
    </message>
</context>
<context>
    <name>LibraryFileProcessor</name>
    <message>
        <source>File synchronized with iTunes</source>
        <translation>Datei mit iTunes synchronisiert</translation>
    </message>
    <message>
        <source>PDF sent to the Books app</source>
        <translation>PDF an die Bücher-App gesendet</translation>
    </message>
</context>
<context>
    <name>MYApplicationDelegate</name>
    <message>
        <source>Tolvaran was unable to change this configuration.
Do you have write permissions for its settings file?</source>
        <translation>Tolvaran konnte diese Einstellung nicht ändern.
Haben Sie Schreibrechte für seine Einstellungsdatei?</translation>
    </message>
</context>
<context>
    <name>MainAppDelegate</name>
    <message>
        <source>Not delivered</source>
        <translation>Nicht zugestellt</translation>
    </message>
    <message>
        <source>The application is running in the background, relaunch by double clicking the app to show its preferences</source>
        <translation>Die Anwendung läuft im Hintergrund. Starten Sie sie erneut per Doppelklick, um ihre Einstellungen zu zeigen</translation>
    </message>
    <message>
        <source>The print driver is out of date,
 would you like to install it?</source>
        <translation>Der Druckertreiber ist veraltet,
 möchten Sie ihn installieren?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>The driver installer will terminate Tolvaran application

The app will be relaunched once the driver has been installed to complete the process</source>
        <translation>Die Treiberinstallation beendet die Anwendung Tolvaran

Nach der Installation des Treibers wird die Anwendung erneut gestartet, um den Vorgang abzuschließen</translation>
    </message>
    <message>
        <source>The driver installer could not be started.
The print driver stays as it is; the log says why.</source>
        <translation>Die Treiberinstallation konnte nicht gestartet werden.
Der Druckertreiber bleibt, wie er ist; das Protokoll nennt den Grund.</translation>
    </message>
    <message>
        <source>Do you want to make Tolvaran the default handler for PDF files?
This will give you an option to associate different actions with a PDF file (e.g. open in Acrobat, Preview or Rotate the PDF file)</source>
        <translation>Möchten Sie Tolvaran zur Standardanwendung für PDF-Dateien machen?
Dann können Sie einer PDF-Datei verschiedene Aktionen zuordnen (z. B. in Acrobat oder der Vorschau öffnen oder die PDF-Datei drehen)</translation>
    </message>
    <message>
        <source>Make it Default</source>
        <translation>Als Standard festlegen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Tolvaran</source>
        <translation>Tolvaran</translation>
    </message>
    <message>
        <source>&amp;General</source>
        <translation>A&amp;llgemein</translation>
    </message>
    <message>
        <source>&amp;Printer</source>
        <translation>Dr&amp;ucker</translation>
    </message>
    <message>
        <source>&amp;Destinations</source>
        <translation>&amp;Ziele</translation>
    </message>
    <message>
        <source>&amp;Workflows</source>
        <translation>&amp;Workflows</translation>
    </message>
    <message>
        <source>&amp;Sharing</source>
        <translation>&amp;Freigabe</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>&amp;Export Destinations…</source>
        <translation>Ziele &amp;exportieren …</translation>
    </message>
    <message>
        <source>Export Se&amp;lected Destination…</source>
        <translation>Ausgewähltes Ziel e&amp;xportieren …</translation>
    </message>
    <message>
        <source>&amp;Import Destinations…</source>
        <translation>Ziele &amp;importieren …</translation>
    </message>
    <message>
        <source>&amp;Close Window</source>
        <translation>Fenster s&amp;chließen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>&amp;Ausschneiden</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>E&amp;infügen</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Tolvaran &amp;Home Page</source>
        <translation>Tolvaran-&amp;Webseite</translation>
    </message>
    <message>
        <source>&amp;Report a Problem…</source>
        <translation>Problem &amp;melden …</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>&amp;Jobs</source>
        <translation>&amp;Aufträge</translation>
    </message>
    <message>
        <source>Keep Tolvaran running without its window?
No tray icon shows Tolvaran on this desktop. Kept running, it goes on delivering print jobs in the background, and starting Tolvaran again brings this window back. Tolvaran asks this only once.</source>
        <translation>Tolvaran ohne Fenster weiterlaufen lassen?
In dieser Arbeitsumgebung zeigt kein Symbol im Infobereich Tolvaran an. Läuft es weiter, stellt es im Hintergrund weiter Druckaufträge zu, und ein erneuter Start von Tolvaran bringt dieses Fenster zurück. Tolvaran fragt dies nur einmal.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Keep Running</source>
        <translation>Weiterlaufen lassen</translation>
    </message>
    <message>
        <source>&amp;Quick Look</source>
        <translation>&amp;Schnellansicht</translation>
    </message>
    <message>
        <source>&amp;Welcome to Tolvaran</source>
        <translation>&amp;Willkommen bei Tolvaran</translation>
    </message>
    <message>
        <source>Histor&amp;y</source>
        <translation>Ve&amp;rlauf</translation>
    </message>
</context>
<context>
    <name>MainWindowDrops</name>
    <message>
        <source>The dropped files could not be copied for delivery.</source>
        <translation>Die abgelegten Dateien konnten nicht zum Zustellen kopiert werden.</translation>
    </message>
</context>
<context>
    <name>ManagedObjectContext</name>
    <message>
        <source>Change %1</source>
        <translation>%1 ändern</translation>
    </message>
    <message>
        <source>Delete %1 records</source>
        <translation>%1 Einträge löschen</translation>
    </message>
    <message>
        <source>The changes could not be saved.</source>
        <translation>Die Änderungen konnten nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>There is no store file to save them to.</source>
        <translation>Es gibt keine Speicherdatei, in der sie gespeichert werden könnten.</translation>
    </message>
</context>
<context>
    <name>ManualJobSources</name>
    <message>
        <source>Not delivered</source>
        <translation>Nicht zugestellt</translation>
    </message>
    <message>
        <source>%1 is not a file of this computer</source>
        <translation>%1 ist keine Datei dieses Rechners</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Prompt</source>
        <translation>Eingabe</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>The operation couldn’t be completed. (%1 error %2.)</source>
        <translation>Der Vorgang konnte nicht abgeschlossen werden. (%1, Fehler %2.)</translation>
    </message>
</context>
<context>
    <name>OpenFileProcessor</name>
    <message>
        <source>No application to open &quot;%1&quot; is installed.</source>
        <translation>Es ist keine Anwendung installiert, die „%1“ öffnen kann.</translation>
    </message>
</context>
<context>
    <name>Pasteboard</name>
    <message>
        <source>The image of %1 × %2 pixels is too large to use.</source>
        <translation>Das Bild mit %1 × %2 Pixeln ist zu groß.</translation>
    </message>
    <message>
        <source>The image data cannot be read.</source>
        <translation>Die Bilddaten können nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>PluginFileProcessor</name>
    <message>
        <source>Workflow %1finished</source>
        <translation>Workflow %1abgeschlossen</translation>
    </message>
</context>
<context>
    <name>PluginInstaller</name>
    <message>
        <source>The plugin archive doesn&apos;t contain necessary metadata, aborting installation</source>
        <translation>Das Plug-in-Archiv enthält nicht die nötigen Metadaten, die Installation wird abgebrochen</translation>
    </message>
    <message>
        <source>The plugin archive is unsafe, aborting installation
</source>
        <translation>Das Plug-in-Archiv ist unsicher, die Installation wird abgebrochen
</translation>
    </message>
    <message>
        <source>The plugin name &quot;%1&quot; can&apos;t be used, aborting installation
A name must not contain &quot;/&quot; and must not be &quot;.&quot; or &quot;..&quot;.</source>
        <translation>Der Plug-in-Name „%1“ kann nicht verwendet werden, die Installation wird abgebrochen
Ein Name darf kein „/“ enthalten und nicht „.“ oder „..“ sein.</translation>
    </message>
    <message>
        <source>Installing Plugin %1
%2</source>
        <translation>Plug-in %1 installieren
%2</translation>
    </message>
    <message>
        <source>Yes - install</source>
        <translation>Ja – installieren</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Create Custom Workflow
The Automator editor workflow will open up so you can customize it further.</source>
        <translation>Eigenen Workflow erstellen
Der Workflow öffnet sich im Editor, damit Sie ihn weiter anpassen können.</translation>
    </message>
    <message>
        <source>Create and Edit The Plugin</source>
        <translation>Plug-in erstellen und bearbeiten</translation>
    </message>
    <message>
        <source>Create Trasnformation Filter
The Automator editor workflow will open up so you can customize it further.</source>
        <translation>Umwandlungsfilter erstellen
Der Workflow öffnet sich im Editor, damit Sie ihn weiter anpassen können.</translation>
    </message>
    <message>
        <source>Create and Edit The Filter</source>
        <translation>Filter erstellen und bearbeiten</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; can&apos;t be used for a workflow
A name must not contain &quot;/&quot; and must not be &quot;.&quot; or &quot;..&quot;.</source>
        <translation>Der Name „%1“ kann nicht für einen Workflow verwendet werden
Ein Name darf kein „/“ enthalten und nicht „.“ oder „..“ sein.</translation>
    </message>
</context>
<context>
    <name>PreviewPanel</name>
    <message>
        <source>“%1” is protected by a password, so there is no preview of it.</source>
        <translation>„%1“ ist durch ein Passwort geschützt, daher gibt es keine Vorschau.</translation>
    </message>
    <message>
        <source>“%1” is protected in a way the preview cannot open.</source>
        <translation>„%1“ ist auf eine Weise geschützt, die die Vorschau nicht öffnen kann.</translation>
    </message>
    <message>
        <source>“%1” cannot be read.</source>
        <translation>„%1“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>“%1” is damaged or is not a PDF document.</source>
        <translation>„%1“ ist beschädigt oder kein PDF-Dokument.</translation>
    </message>
    <message>
        <source>Previous File</source>
        <translation>Vorherige Datei</translation>
    </message>
    <message>
        <source>Next File</source>
        <translation>Nächste Datei</translation>
    </message>
    <message>
        <source>Previous Page (Page Up)</source>
        <translation>Vorherige Seite (Bild auf)</translation>
    </message>
    <message>
        <source>Next Page (Page Down)</source>
        <translation>Nächste Seite (Bild ab)</translation>
    </message>
    <message>
        <source>Fit to Window</source>
        <translation>An Fenster anpassen</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>“%1” is not there any more.</source>
        <translation>„%1“ ist nicht mehr vorhanden.</translation>
    </message>
    <message>
        <source>“%1” is a folder.</source>
        <translation>„%1“ ist ein Ordner.</translation>
    </message>
    <message>
        <source>There is no preview of “%1” (%2).</source>
        <translation>Es gibt keine Vorschau von „%1“ (%2).</translation>
    </message>
    <message>
        <source>“%1” has no pages.</source>
        <translation>„%1“ hat keine Seiten.</translation>
    </message>
    <message>
        <source>There is no preview of “%1”: its kind of image cannot be read here.</source>
        <translation>Es gibt keine Vorschau von „%1“: Diese Bildart kann hier nicht gelesen werden.</translation>
    </message>
    <message>
        <source>“%1” is too large to preview (%2 × %3 pixels).</source>
        <translation>„%1“ ist für eine Vorschau zu groß (%2 × %3 Pixel).</translation>
    </message>
    <message>
        <source>“%1” cannot be shown: %2</source>
        <translation>„%1“ kann nicht angezeigt werden: %2</translation>
    </message>
    <message>
        <source>“%1” cannot be read: %2</source>
        <translation>„%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Only the first %1 are shown.</source>
        <translation>Nur die ersten %1 werden angezeigt.</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>Seite %1 von %2</translation>
    </message>
</context>
<context>
    <name>PrintOnFileProcessor</name>
    <message>
        <source>The document was not printed
%1</source>
        <translation>Das Dokument wurde nicht gedruckt
%1</translation>
    </message>
    <message>
        <source>The document was not printed
The print client (lp) is not installed.</source>
        <translation>Das Dokument wurde nicht gedruckt
Das Druckprogramm (lp) ist nicht installiert.</translation>
    </message>
    <message>
        <source>The document was not printed on “%1”
%2</source>
        <translation>Das Dokument wurde nicht auf „%1“ gedruckt
%2</translation>
    </message>
    <message>
        <source>PDF sent to the printer %1</source>
        <translation>PDF an den Drucker %1 gesendet</translation>
    </message>
</context>
<context>
    <name>PrintOnSettings</name>
    <message>
        <source>No printer is chosen.</source>
        <translation>Es ist kein Drucker gewählt.</translation>
    </message>
    <message>
        <source>“%1” is not the name of a printer.</source>
        <translation>„%1“ ist nicht der Name eines Druckers.</translation>
    </message>
    <message>
        <source>“%1” is Tolvaran&apos;s own printer; printing on it would bring the job back here.</source>
        <translation>„%1“ ist der eigene Drucker von Tolvaran; ein Druck darauf brächte den Auftrag hierher zurück.</translation>
    </message>
    <message>
        <source>The number of copies must be between 1 and %1.</source>
        <translation>Die Anzahl der Kopien muss zwischen 1 und %1 liegen.</translation>
    </message>
    <message>
        <source>“%1” is not a way of printing on the sides of the paper.</source>
        <translation>„%1“ ist keine Art, die Seiten des Papiers zu bedrucken.</translation>
    </message>
    <message>
        <source>“%1” is not the name of a paper size.</source>
        <translation>„%1“ ist nicht der Name eines Papierformats.</translation>
    </message>
    <message>
        <source>There is no printer “%1”.</source>
        <translation>Es gibt keinen Drucker „%1“.</translation>
    </message>
    <message>
        <source>“%1” prints to Tolvaran itself; printing on it would bring the job back here.</source>
        <translation>„%1“ druckt an Tolvaran selbst; ein Druck darauf brächte den Auftrag hierher zurück.</translation>
    </message>
</context>
<context>
    <name>PrinterPage</name>
    <message>
        <source>Re&amp;move Driver…</source>
        <translation>Treiber en&amp;tfernen …</translation>
    </message>
    <message>
        <source>Printer Se&amp;ttings…</source>
        <translation>Drucker&amp;einstellungen …</translation>
    </message>
    <message>
        <source>Make Tolvaran the Default PDF &amp;Application…</source>
        <translation>Tolvaran als Standardanwendung für &amp;PDF festlegen …</translation>
    </message>
    <message>
        <source>A job that could not be delivered waits here until Retry delivers it.</source>
        <translation>Ein Auftrag, der nicht zugestellt werden konnte, wartet hier, bis „Erneut zustellen“ ihn zustellt.</translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation>Er&amp;neut zustellen</translation>
    </message>
    <message>
        <source>&amp;Clear…</source>
        <translation>Lö&amp;schen …</translation>
    </message>
    <message>
        <source>Print driver</source>
        <translation>Druckertreiber</translation>
    </message>
    <message>
        <source>PDF files opened from the file manager then come to Tolvaran, which delivers them like print jobs.</source>
        <translation>Aus der Dateiverwaltung geöffnete PDF-Dateien kommen dann zu Tolvaran, das sie wie Druckaufträge zustellt.</translation>
    </message>
    <message>
        <source>Failed jobs</source>
        <translation>Fehlgeschlagene Aufträge</translation>
    </message>
    <message>
        <source>Printer log</source>
        <translation>Druckerprotokoll</translation>
    </message>
    <message>
        <source>The print backend has written nothing to %1 yet.</source>
        <translation>Das Druck-Backend hat noch nichts nach %1 geschrieben.</translation>
    </message>
    <message>
        <source>The Tolvaran print driver is installed and up to date: print to the printer “Print to Tolvaran” from any program.</source>
        <translation>Der Druckertreiber von Tolvaran ist installiert und aktuell: Drucken Sie aus einem beliebigen Programm auf den Drucker „Print to Tolvaran“.</translation>
    </message>
    <message>
        <source>Re&amp;install Driver…</source>
        <translation>Treiber neu &amp;installieren …</translation>
    </message>
    <message>
        <source>The installed print driver is not the one of this version of Tolvaran, or is incomplete. Install it again.</source>
        <translation>Der installierte Druckertreiber gehört nicht zu dieser Version von Tolvaran oder ist unvollständig. Installieren Sie ihn erneut.</translation>
    </message>
    <message>
        <source>&amp;Install Driver…</source>
        <translation>Treiber &amp;installieren …</translation>
    </message>
    <message>
        <source>The print driver is not installed: print jobs cannot reach Tolvaran.</source>
        <translation>Der Druckertreiber ist nicht installiert: Druckaufträge können Tolvaran nicht erreichen.</translation>
    </message>
    <message>
        <source>Delete the failed job?
It is removed from Failed Jobs and cannot be delivered afterwards.</source>
        <translation>Den fehlgeschlagenen Auftrag löschen?
Er wird aus „Fehlgeschlagene Aufträge“ entfernt und kann danach nicht mehr zugestellt werden.</translation>
    </message>
    <message numerus="yes">
        <source>Delete %n failed jobs?
They are removed from Failed Jobs and cannot be delivered afterwards.</source>
        <translation>
            <numerusform>%n fehlgeschlagenen Auftrag löschen?
Er wird aus „Fehlgeschlagene Aufträge“ entfernt und kann danach nicht mehr zugestellt werden.</numerusform>
            <numerusform>%n fehlgeschlagene Aufträge löschen?
Sie werden aus „Fehlgeschlagene Aufträge“ entfernt und können danach nicht mehr zugestellt werden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation>Aufruf: %1</translation>
    </message>
</context>
<context>
    <name>RecentMenu</name>
    <message>
        <source>Recent</source>
        <translation>Zuletzt zugestellt</translation>
    </message>
</context>
<context>
    <name>ReorderCollectedDialog</name>
    <message>
        <source>Move &amp;Up</source>
        <translation>Nach &amp;oben</translation>
    </message>
    <message>
        <source>Move &amp;Down</source>
        <translation>Nach &amp;unten</translation>
    </message>
    <message>
        <source>Reorder Collected Documents</source>
        <translation>Gesammelte Dokumente neu ordnen</translation>
    </message>
    <message>
        <source>The documents collected for “%1” are joined into one PDF in this order. Drag them or use the buttons to change it.</source>
        <translation>Die für „%1“ gesammelten Dokumente werden in dieser Reihenfolge zu einem PDF zusammengefügt. Ziehen Sie sie oder verwenden Sie die Knöpfe, um sie zu ändern.</translation>
    </message>
    <message>
        <source>damaged</source>
        <translation>beschädigt</translation>
    </message>
    <message>
        <source>1 page</source>
        <translation>1 Seite</translation>
    </message>
    <message numerus="yes">
        <source>%n pages</source>
        <translation>
            <numerusform>%n Seite</numerusform>
            <numerusform>%n Seiten</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>SettingsFileStore</name>
    <message>
        <source>The settings file could not be read.</source>
        <translation>Die Einstellungsdatei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The file is not a settings file.</source>
        <translation>Die Datei ist keine Einstellungsdatei.</translation>
    </message>
    <message>
        <source>The settings file was written by a newer version.</source>
        <translation>Die Einstellungsdatei wurde von einer neueren Version geschrieben.</translation>
    </message>
    <message>
        <source>The settings file is damaged.</source>
        <translation>Die Einstellungsdatei ist beschädigt.</translation>
    </message>
    <message>
        <source>The settings file could not be saved.</source>
        <translation>Die Einstellungsdatei konnte nicht gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>SettingsFiles</name>
    <message>
        <source>The destinations could not be read</source>
        <translation>Die Ziele konnten nicht gelesen werden</translation>
    </message>
    <message>
        <source>the store cannot be opened</source>
        <translation>der Speicher kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>The settings file could not be read</source>
        <translation>Die Einstellungsdatei konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>The destinations could not be imported</source>
        <translation>Die Ziele konnten nicht importiert werden</translation>
    </message>
</context>
<context>
    <name>SharingPage</name>
    <message>
        <source>“%1” is not a port: type a number from 1 to %2, or leave the field empty to let the system pick a free port.</source>
        <translation>„%1“ ist kein Port: Geben Sie eine Zahl von 1 bis %2 ein, oder lassen Sie das Feld leer, damit das System einen freien Port wählt.</translation>
    </message>
    <message>
        <source>Listen on &amp;all network addresses</source>
        <translation>Auf allen Ne&amp;tzwerkadressen lauschen</translation>
    </message>
    <message>
        <source>Warning: every device on your local network can then read the printed pages of the feed, without a password. Off, only programs on this computer can.</source>
        <translation>Warnung: Dann kann jedes Gerät in Ihrem lokalen Netzwerk die gedruckten Seiten des Feeds ohne Passwort lesen. Ausgeschaltet können das nur Programme auf diesem Rechner.</translation>
    </message>
    <message>
        <source>Share the Tolvaran printer with phones and tablets on the local &amp;network</source>
        <translation>Den Tolvaran-Drucker für Telefone und Tablets im lokalen &amp;Netzwerk freigeben</translation>
    </message>
    <message>
        <source>Page feed</source>
        <translation>Seiten-Feed</translation>
    </message>
    <message>
        <source>Serves the files in %1 to web browsers and feed readers.</source>
        <translation>Bietet die Dateien in %1 für Webbrowser und Feed-Reader an.</translation>
    </message>
    <message>
        <source>P&amp;ort:</source>
        <translation>P&amp;ort:</translation>
    </message>
    <message>
        <source>any free port</source>
        <translation>beliebiger freier Port</translation>
    </message>
    <message>
        <source>Addresses:</source>
        <translation>Adressen:</translation>
    </message>
    <message>
        <source>Printer sharing</source>
        <translation>Druckerfreigabe</translation>
    </message>
    <message>
        <source>Announces the print queue “Print to Tolvaran” on the local network as an AirPrint printer, so that phones and tablets nearby can print to Tolvaran. The print server must share the queue as well: turn on printer sharing in CUPS (for example “cupsctl --share-printers” and “lpadmin -p Print_to_Tolvaran -o printer-is-shared=true”).</source>
        <translation>Kündigt die Druckwarteschlange „Print to Tolvaran“ im lokalen Netzwerk als AirPrint-Drucker an, damit Telefone und Tablets in der Nähe an Tolvaran drucken können. Auch der Druckserver muss die Warteschlange freigeben: Schalten Sie die Druckerfreigabe in CUPS ein (zum Beispiel mit „cupsctl --share-printers“ und „lpadmin -p Print_to_Tolvaran -o printer-is-shared=true“).</translation>
    </message>
    <message>
        <source>The page feed is off.</source>
        <translation>Der Seiten-Feed ist ausgeschaltet.</translation>
    </message>
    <message>
        <source>Not listening: port %1 could not be opened; another program may be using it.</source>
        <translation>Lauscht nicht: Port %1 konnte nicht geöffnet werden; vielleicht verwendet ihn ein anderes Programm.</translation>
    </message>
    <message>
        <source>Not listening: the server could not start; see the log.</source>
        <translation>Lauscht nicht: Der Server konnte nicht starten; siehe Protokoll.</translation>
    </message>
    <message>
        <source>Listening on port %1, on every network address.</source>
        <translation>Lauscht auf Port %1, auf allen Netzwerkadressen.</translation>
    </message>
    <message>
        <source>Listening on port %1, for this computer only.</source>
        <translation>Lauscht auf Port %1, nur für diesen Rechner.</translation>
    </message>
    <message>
        <source>Web page %1 &amp;nbsp; Feed %2</source>
        <translation>Webseite %1 &amp;nbsp; Feed %2</translation>
    </message>
    <message>
        <source>none while the server does not listen</source>
        <translation>keine, solange der Server nicht lauscht</translation>
    </message>
    <message>
        <source>Not shared.</source>
        <translation>Nicht freigegeben.</translation>
    </message>
    <message>
        <source>Shared on the local network as “AirPrint Tolvaran”.</source>
        <translation>Im lokalen Netzwerk als „AirPrint Tolvaran“ freigegeben.</translation>
    </message>
    <message>
        <source>Not shared yet: the print server has not announced the queue “Print to Tolvaran” on this computer. Once it shares the queue, Tolvaran shares it at once.</source>
        <translation>Noch nicht freigegeben: Der Druckserver hat die Warteschlange „Print to Tolvaran“ auf diesem Rechner nicht angekündigt. Sobald er sie freigibt, gibt Tolvaran sie sofort frei.</translation>
    </message>
    <message>
        <source>Not shared: the print server announces the queue for phones itself, or the announcement failed; see the log.</source>
        <translation>Nicht freigegeben: Der Druckserver kündigt die Warteschlange für Telefone selbst an, oder die Ankündigung ist fehlgeschlagen; siehe Protokoll.</translation>
    </message>
    <message>
        <source>Serve the printed pages as a web page and an &amp;RSS feed</source>
        <translation>Gedruckte &amp;Seiten als Webseite und RSS-Feed anbieten</translation>
    </message>
</context>
<context>
    <name>SqliteStore</name>
    <message>
        <source>The store file could not be opened.</source>
        <translation>Die Speicherdatei konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The folder of “%1” does not exist.</source>
        <translation>Der Ordner von „%1“ existiert nicht.</translation>
    </message>
    <message>
        <source>The store file could not be created.</source>
        <translation>Die Speicherdatei konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The store file could not be brought up to date.</source>
        <translation>Die Speicherdatei konnte nicht aktualisiert werden.</translation>
    </message>
    <message>
        <source>The store file could not be read.</source>
        <translation>Die Speicherdatei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The changes could not be saved.</source>
        <translation>Die Änderungen konnten nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The store file “%1” was moved, removed or replaced since it was opened.</source>
        <translation>Die Speicherdatei „%1“ wurde seit dem Öffnen verschoben, entfernt oder ersetzt.</translation>
    </message>
</context>
<context>
    <name>StartupChecks</name>
    <message>
        <source>You have more then one instance of Tolvaran installed.
Please make sure you remove all other instances of Tolvaran from your disk. You might also want to reinstall the latest version afterwards, just to be on the safe side

(%1)</source>
        <translation>Tolvaran ist mehr als einmal installiert.
Bitte entfernen Sie alle anderen Installationen von Tolvaran von Ihrem Datenträger. Zur Sicherheit können Sie danach die neueste Version erneut installieren

(%1)</translation>
    </message>
    <message>
        <source>The Tolvaran shared directory doesn&apos;t exist. Install the Tolvaran Print Driver first.</source>
        <translation>Der gemeinsame Ordner von Tolvaran existiert nicht. Installieren Sie zuerst den Tolvaran-Druckertreiber.</translation>
    </message>
    <message>
        <source>The Tolvaran is not able to write to the shared directory. You may have to reinstall the Tolvaran Print Driver.</source>
        <translation>Tolvaran kann nicht in den gemeinsamen Ordner schreiben. Möglicherweise müssen Sie den Tolvaran-Druckertreiber neu installieren.</translation>
    </message>
</context>
<context>
    <name>SystemDestinations</name>
    <message>
        <source>Copy to Desktop</source>
        <translation>Auf den Schreibtisch kopieren</translation>
    </message>
    <message>
        <source>Open in Preview</source>
        <translation>In der Vorschau öffnen</translation>
    </message>
</context>
<context>
    <name>TrayMenu</name>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Deliver PDF Files…</source>
        <translation>PDF-Dateien zustellen …</translation>
    </message>
    <message>
        <source>Take Screenshot</source>
        <translation>Bildschirmfoto aufnehmen</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Delivering…</source>
        <translation>Wird zugestellt …</translation>
    </message>
    <message>
        <source>Delivering “%1”</source>
        <translation>„%1“ wird zugestellt</translation>
    </message>
    <message>
        <source>1 failed job waiting for a retry</source>
        <translation>1 fehlgeschlagener Auftrag wartet auf einen neuen Versuch</translation>
    </message>
    <message numerus="yes">
        <source>%n failed jobs waiting for a retry</source>
        <translation>
            <numerusform>%n fehlgeschlagener Auftrag wartet auf einen neuen Versuch</numerusform>
            <numerusform>%n fehlgeschlagene Aufträge warten auf einen neuen Versuch</numerusform>
        </translation>
    </message>
    <message>
        <source>Ready for print jobs</source>
        <translation>Bereit für Druckaufträge</translation>
    </message>
    <message>
        <source>Retry Failed Jobs (%1)</source>
        <translation>Fehlgeschlagene Aufträge erneut zustellen (%1)</translation>
    </message>
</context>
<context>
    <name>TrayShell</name>
    <message>
        <source>Tolvaran</source>
        <translation>Tolvaran</translation>
    </message>
</context>
<context>
    <name>WatchedFolder</name>
    <message>
        <source>The folder “%1” is not watched: %2</source>
        <translation>Der Ordner „%1“ wird nicht überwacht: %2</translation>
    </message>
    <message>
        <source>it is not a folder</source>
        <translation>er ist kein Ordner</translation>
    </message>
    <message>
        <source>it was moved away</source>
        <translation>er wurde verschoben</translation>
    </message>
    <message>
        <source>it was removed</source>
        <translation>er wurde entfernt</translation>
    </message>
    <message>
        <source>The watched folder “%1” is no longer watched: %2.</source>
        <translation>Der überwachte Ordner „%1“ wird nicht mehr überwacht: %2.</translation>
    </message>
</context>
<context>
    <name>WatchedFolderBox</name>
    <message>
        <source>Watched folder</source>
        <translation>Überwachter Ordner</translation>
    </message>
    <message>
        <source>No folder chosen</source>
        <translation>Kein Ordner gewählt</translation>
    </message>
    <message>
        <source>Every PDF file saved into this folder is delivered to the destination below, and the original is then moved into the folder&apos;s “Done” subfolder. A file that fails stays where it is.</source>
        <translation>Jede in diesem Ordner gespeicherte PDF-Datei wird an das unten gewählte Ziel zugestellt; das Original wird danach in den Unterordner „Done“ des Ordners verschoben. Eine Datei, deren Zustellung fehlschlägt, bleibt, wo sie ist.</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>Deliver &amp;to:</source>
        <translation>Zus&amp;tellen an:</translation>
    </message>
    <message>
        <source>Ask every time</source>
        <translation>Jedes Mal fragen</translation>
    </message>
    <message>
        <source>%1 (no such destination)</source>
        <translation>%1 (kein solches Ziel)</translation>
    </message>
    <message>
        <source>Choose the Watched Folder</source>
        <translation>Überwachten Ordner auswählen</translation>
    </message>
    <message>
        <source>Deliver PDF files saved &amp;into a folder</source>
        <translation>In einem &amp;Ordner gespeicherte PDF-Dateien zustellen</translation>
    </message>
    <message>
        <source>&amp;Choose…</source>
        <translation>Dur&amp;chsuchen …</translation>
    </message>
</context>
<context>
    <name>WorkflowRunner</name>
    <message>
        <source>Tolvaran is unable to execute this action
You might not have a permission to load 3rd party actions.</source>
        <translation>Tolvaran kann diese Aktion nicht ausführen
Möglicherweise fehlt Ihnen die Berechtigung, Aktionen von Drittanbietern zu laden.</translation>
    </message>
    <message>
        <source>Find Out More...</source>
        <translation>Mehr erfahren …</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortfahren</translation>
    </message>
    <message>
        <source>no filter plugin found for %@</source>
        <translation>kein Filter-Plug-in für %@ gefunden</translation>
    </message>
    <message>
        <source>The filter %@ didn&apos;t return any file. Process returned with error %@</source>
        <translation>Der Filter %@ hat keine Datei zurückgegeben. Der Prozess endete mit dem Fehler %@</translation>
    </message>
    <message>
        <source>The filter %@ didn&apos;t return any file due to an error</source>
        <translation>Der Filter %@ hat wegen eines Fehlers keine Datei zurückgegeben</translation>
    </message>
</context>
<context>
    <name>WorkflowsPage</name>
    <message>
        <source>My %1</source>
        <translation>Meine %1</translation>
    </message>
    <message>
        <source>&amp;Remove…</source>
        <translation>&amp;Entfernen …</translation>
    </message>
    <message>
        <source>Re&amp;move…</source>
        <translation>Entfer&amp;nen …</translation>
    </message>
    <message>
        <source>&amp;Install Package…</source>
        <translation>Paket &amp;installieren …</translation>
    </message>
    <message>
        <source>&amp;New Plug-in</source>
        <translation>Neues &amp;Plug-in</translation>
    </message>
    <message>
        <source>New Fil&amp;ter</source>
        <translation>Neuer Fil&amp;ter</translation>
    </message>
    <message>
        <source>Show Folder</source>
        <translation>Ordner zeigen</translation>
    </message>
    <message>
        <source>Plug-ins</source>
        <translation>Plug-ins</translation>
    </message>
    <message>
        <source>Destinations that hand each document to a workflow of yours.</source>
        <translation>Ziele, die jedes Dokument an einen Ihrer Workflows übergeben.</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Steps that change a document before a destination delivers it.</source>
        <translation>Schritte, die ein Dokument ändern, bevor ein Ziel es zustellt.</translation>
    </message>
    <message>
        <source>Double-click a workflow, or press Return, to open it in its editor. Packages (.tolplugin, .tolfilter) install into these folders.</source>
        <translation>Doppelklicken Sie auf einen Workflow oder drücken Sie die Eingabetaste, um ihn in seinem Editor zu öffnen. Pakete (.tolplugin, .tolfilter) werden in diese Ordner installiert.</translation>
    </message>
    <message>
        <source>From the Sample “%1”…</source>
        <translation>Aus dem Beispiel „%1“ …</translation>
    </message>
    <message>
        <source>No samples are installed</source>
        <translation>Es sind keine Beispiele installiert</translation>
    </message>
    <message>
        <source>Remove the plug-in “%1”?
Its workflow is deleted from %2. Destinations that deliver to it stop working until a plug-in of that name is there again.</source>
        <translation>Das Plug-in „%1“ entfernen?
Sein Workflow wird aus %2 gelöscht. Ziele, die an es zustellen, funktionieren erst wieder, wenn ein Plug-in dieses Namens vorhanden ist.</translation>
    </message>
    <message>
        <source>Remove the filter “%1”?
Its workflow is deleted from %2. Destinations that apply it show an alert and deliver without it.</source>
        <translation>Den Filter „%1“ entfernen?
Sein Workflow wird aus %2 gelöscht. Ziele, die ihn anwenden, zeigen einen Hinweis und stellen ohne ihn zu.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>How to make a workflow</source>
        <translation>So erstellen Sie einen Workflow</translation>
    </message>
    <message>
        <source>Workflows as PDF actions</source>
        <translation>Workflows als PDF-Aktionen</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Turns printing into delivery. Started again while it runs, it hands its files, links and requests to the running instance and exits.

</source>
        <translation>Macht aus dem Drucken ein Zustellen. Wird es erneut gestartet, während es läuft, übergibt es seine Dateien, Links und Anfragen an die laufende Instanz und beendet sich.

</translation>
    </message>
    <message>
        <source>Run in the background, without windows.</source>
        <translation>Im Hintergrund laufen, ohne Fenster.</translation>
    </message>
    <message>
        <source>Process the jobs waiting in the spool.</source>
        <translation>Die in der Warteschlange wartenden Aufträge bearbeiten.</translation>
    </message>
    <message>
        <source>Deliver the given links or files in place.</source>
        <translation>Die angegebenen Links oder Dateien an Ort und Stelle zustellen.</translation>
    </message>
    <message>
        <source>Choose PDF files to deliver (copies of them).</source>
        <translation>PDF-Dateien zum Zustellen auswählen (Kopien davon).</translation>
    </message>
    <message>
        <source>Files or URLs to open.</source>
        <translation>Zu öffnende Dateien oder URLs.</translation>
    </message>
    <message>
        <source>[FILE|URL…]</source>
        <translation>[DATEI|URL …]</translation>
    </message>
    <message>
        <source>no such file or command (see tolvaran --help)</source>
        <translation>keine solche Datei und kein solcher Befehl (siehe tolvaran --help)</translation>
    </message>
</context>
</TS>
