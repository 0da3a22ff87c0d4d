<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
  <context>
    <name>gui::AboutDialog</name>
    <message>
      <source>バージョン情報</source>
      <translation>About Velloquin</translation>
    </message>
    <message>
      <source>ヴェロキン バージョン %1</source>
      <translation>Velloquin version %1</translation>
    </message>
    <message>
      <source>画像ファイルを一枚の用紙に何枚でもまとめて印刷します。</source>
      <translation>Prints image files several to a sheet.</translation>
    </message>
    <message>
      <source>OK</source>
      <translation>OK</translation>
    </message>
  </context>
  <context>
    <name>gui::AlphaDialog</name>
    <message>
      <source>α値印刷設定</source>
      <translation>Transparency</translation>
    </message>
    <message>
      <source>32bit RGBA画像を印刷する時のα値の扱いを指定して下さい。</source>
      <translation>How should transparency be printed for 32-bit RGBA images?</translation>
    </message>
    <message>
      <source>α値を無視(&amp;N)</source>
      <translation>&amp;Ignore transparency</translation>
    </message>
    <message>
      <source>白い背景に合成(&amp;W)</source>
      <translation>Blend over &amp;white</translation>
    </message>
    <message>
      <source>黒い背景に合成(&amp;B)</source>
      <translation>Blend over &amp;black</translation>
    </message>
  </context>
  <context>
    <name>gui::CMainWnd</name>
    <message>
      <source>ファイル追加(&amp;A)</source>
      <translation>&amp;Add Files...</translation>
    </message>
    <message>
      <source>ファイル削除(&amp;D)</source>
      <translation>&amp;Delete Files</translation>
    </message>
    <message>
      <source>ファイルクリア(&amp;N)</source>
      <translation>Clear &amp;List</translation>
    </message>
    <message>
      <source>印刷(&amp;P)</source>
      <translation>&amp;Print...</translation>
    </message>
    <message>
      <source>印刷プレビュー(&amp;V)</source>
      <translation>Print Pre&amp;view...</translation>
    </message>
    <message>
      <source>終了(&amp;X)</source>
      <translation>E&amp;xit</translation>
    </message>
    <message>
      <source>画像のトリミング(&amp;T)</source>
      <translation>&amp;Trim Images</translation>
    </message>
    <message>
      <source>画像を回転する(&amp;R)</source>
      <translation>&amp;Rotate Images</translation>
    </message>
    <message>
      <source>ファイル名の印刷(&amp;F)</source>
      <translation>Print &amp;File Names...</translation>
    </message>
    <message>
      <source>BMPを展開する(&amp;B)</source>
      <translation>Decode &amp;BMP</translation>
    </message>
    <message>
      <source>PNGを展開する(&amp;P)</source>
      <translation>Decode &amp;PNG</translation>
    </message>
    <message>
      <source>JPEGを展開する(&amp;J)</source>
      <translation>Decode &amp;JPEG</translation>
    </message>
    <message>
      <source>GIFを展開する(&amp;G)</source>
      <translation>Decode &amp;GIF</translation>
    </message>
    <message>
      <source>α値の印刷(&amp;L)</source>
      <translation>Trans&amp;parency...</translation>
    </message>
    <message>
      <source>余白設定(&amp;P)</source>
      <translation>&amp;Margins...</translation>
    </message>
    <message>
      <source>受け付けるファイル(&amp;A)</source>
      <translation>&amp;Accepted Files...</translation>
    </message>
    <message>
      <source>印刷後もリストに残す(&amp;D)</source>
      <translation>&amp;Keep Files After Printing</translation>
    </message>
    <message>
      <source>画像サイズ表示(&amp;S)</source>
      <translation>Show Image &amp;Size</translation>
    </message>
    <message>
      <source>ツールバーの表示(&amp;B)</source>
      <translation>Show Tool&amp;bar</translation>
    </message>
    <message>
      <source>1x1(&amp;0)</source>
      <translation>1x1 (&amp;0)</translation>
    </message>
    <message>
      <source>2x1(&amp;1)</source>
      <translation>2x1 (&amp;1)</translation>
    </message>
    <message>
      <source>2x2(&amp;2)</source>
      <translation>2x2 (&amp;2)</translation>
    </message>
    <message>
      <source>4x2(&amp;3)</source>
      <translation>4x2 (&amp;3)</translation>
    </message>
    <message>
      <source>4x4(&amp;4)</source>
      <translation>4x4 (&amp;4)</translation>
    </message>
    <message>
      <source>8x4(&amp;5)</source>
      <translation>8x4 (&amp;5)</translation>
    </message>
    <message>
      <source>8x8(&amp;6)</source>
      <translation>8x8 (&amp;6)</translation>
    </message>
    <message>
      <source>目次の表示(&amp;H)</source>
      <translation>&amp;Contents</translation>
    </message>
    <message>
      <source>バージョン情報(&amp;A)</source>
      <translation>&amp;About Velloquin</translation>
    </message>
    <message>
      <source>ファイル(&amp;F)</source>
      <translation>&amp;File</translation>
    </message>
    <message>
      <source>設定(S)</source>
      <translation>&amp;Settings</translation>
    </message>
    <message>
      <source>画像の展開(&amp;E)</source>
      <translation>&amp;Decoders</translation>
    </message>
    <message>
      <source>出力画像(&amp;O)</source>
      <translation>&amp;Layout</translation>
    </message>
    <message>
      <source>ヘルプ(&amp;H)</source>
      <translation>&amp;Help</translation>
    </message>
    <message>
      <source>ファイルの追加</source>
      <translation>Add files</translation>
    </message>
    <message>
      <source>ファイルの削除</source>
      <translation>Delete files</translation>
    </message>
    <message>
      <source>ファイルリストのクリア</source>
      <translation>Clear the list</translation>
    </message>
    <message>
      <source>標準プリンタで印刷</source>
      <translation>Print on the default printer</translation>
    </message>
    <message>
      <source>用紙の画像の数</source>
      <translation>Images per sheet</translation>
    </message>
    <message>
      <source>画像のトリミング</source>
      <translation>Trim images</translation>
    </message>
    <message>
      <source>ファイル名の印刷</source>
      <translation>Print file names</translation>
    </message>
    <message>
      <source>用紙に合わせて画像を回転</source>
      <translation>Rotate images to fit the sheet</translation>
    </message>
    <message>
      <source>印刷プレビュー</source>
      <translation>Print preview</translation>
    </message>
    <message>
      <source>画像ファイル</source>
      <translation>Image files</translation>
    </message>
    <message>
      <source>BMP画像(*.bmp)</source>
      <translation>BMP images (*.bmp)</translation>
    </message>
    <message>
      <source>PNG画像(*.png)</source>
      <translation>PNG images (*.png)</translation>
    </message>
    <message>
      <source>JPEG画像(*.jpg)</source>
      <translation>JPEG images (*.jpg)</translation>
    </message>
    <message>
      <source>GIF画像(*.gif)</source>
      <translation>GIF images (*.gif)</translation>
    </message>
    <message>
      <source>全てのファイル(*.*)</source>
      <translation>All files (*.*)</translation>
    </message>
    <message>
      <source>HEIC画像(*.heic;*.heif)</source>
      <translation>HEIC images (*.heic;*.heif)</translation>
    </message>
    <message>
      <source>AVIF画像(*.avif)</source>
      <translation>AVIF images (*.avif)</translation>
    </message>
    <message>
      <source>WebP画像(*.webp)</source>
      <translation>WebP images (*.webp)</translation>
    </message>
    <message>
      <source>SVG画像(*.svg)</source>
      <translation>SVG images (*.svg)</translation>
    </message>
    <message>
      <source>TIFF画像(*.tif;*.tiff)</source>
      <translation>TIFF images (*.tif;*.tiff)</translation>
    </message>
    <message>
      <source>全ての画像ファイル</source>
      <translation>All image files</translation>
    </message>
  </context>
  <context>
    <name>JobProgress</name>
    <message>
      <source>ヴェロキン</source>
      <translation>Velloquin</translation>
    </message>
    <message>
      <source>キャンセル</source>
      <translation>Cancel</translation>
    </message>
  </context>
  <context>
    <name>gui::PrintPreviewWindow</name>
    <message>
      <source>印刷プレビュー [ヴェロキン]</source>
      <translation>Print Preview [Velloquin]</translation>
    </message>
    <message>
      <source>印刷(&amp;P)…</source>
      <translation>&amp;Print...</translation>
    </message>
    <message>
      <source>最初のページ</source>
      <translation>First page</translation>
    </message>
    <message>
      <source>前のページ</source>
      <translation>Previous page</translation>
    </message>
    <message>
      <source>次のページ</source>
      <translation>Next page</translation>
    </message>
    <message>
      <source>最後のページ</source>
      <translation>Last page</translation>
    </message>
    <message>
      <source>ページ全体</source>
      <translation>Whole page</translation>
    </message>
    <message>
      <source>幅に合わせる</source>
      <translation>Fit width</translation>
    </message>
    <message>
      <source>拡大</source>
      <translation>Zoom in</translation>
    </message>
    <message>
      <source>縮小</source>
      <translation>Zoom out</translation>
    </message>
    <message>
      <source>閉じる</source>
      <translation>Close</translation>
    </message>
  </context>
  <context>
    <name>QDialog</name>
    <message>
      <source>決定</source>
      <translation>OK</translation>
    </message>
    <message>
      <source>キャンセル</source>
      <translation>Cancel</translation>
    </message>
  </context>
  <context>
    <name>gui::SpaceDialog</name>
    <message>
      <source>余白設定</source>
      <translation>Margins</translation>
    </message>
    <message>
      <source>上（&amp;T）：</source>
      <translation>&amp;Top:</translation>
    </message>
    <message>
      <source>左（&amp;L）：</source>
      <translation>&amp;Left:</translation>
    </message>
    <message>
      <source>右（&amp;R）：</source>
      <translation>&amp;Right:</translation>
    </message>
    <message>
      <source>下（&amp;B）：</source>
      <translation>&amp;Bottom:</translation>
    </message>
    <message>
      <source>最大30mm</source>
      <translation>30 mm at most</translation>
    </message>
  </context>
  <context>
    <name>gui::TextDialog</name>
    <message>
      <source>ファイル名印刷設定</source>
      <translation>File Name Printing</translation>
    </message>
    <message>
      <source>ファイル名を印刷する</source>
      <translation>Print file names</translation>
    </message>
    <message>
      <source>フォントサイズ</source>
      <translation>Font size</translation>
    </message>
    <message>
      <source>文字を画像に重ねて印刷</source>
      <translation>Print the names over the images</translation>
    </message>
  </context>
  <context>
    <name>gui::WildCardDialog</name>
    <message>
      <source>有効ファイル指定</source>
      <translation>Accepted Files</translation>
    </message>
    <message>
      <source>ディレクトリを選択した時に、
一覧に登録するファイルを指定して下さい。</source>
      <translation>Which files of a folder should be added
to the list?</translation>
    </message>
    <message>
      <source>（ファイル選択時には適用されません）</source>
      <translation>(Files chosen one by one are always added.)</translation>
    </message>
  </context>
  <context>
    <name>Messages</name>
    <message>
      <source>ファイルのオープンに失敗しました。

%1</source>
      <translation>The file could not be opened.

%1</translation>
    </message>
    <message>
      <source>ファイルが見つかりません。

%1</source>
      <translation>File not found.

%1</translation>
    </message>
    <message>
      <source>ファイルの読み込みに失敗しました。

%1</source>
      <translation>The file could not be read.

%1</translation>
    </message>
    <message>
      <source>ファイル操作に失敗しました。

%1</source>
      <translation>The file operation failed.

%1</translation>
    </message>
    <message>
      <source>入力に必要なデータが足りません。%1</source>
      <translation>The data ends too early.%1</translation>
    </message>
    <message>
      <source>ストリームのシークに失敗しました。%1</source>
      <translation>Seeking in the stream failed.%1</translation>
    </message>
    <message>
      <source>ファイルの書き込みに失敗しました。

%1</source>
      <translation>The file could not be written.

%1</translation>
    </message>
    <message>
      <source>出力に必要なデータ領域がありません。%1</source>
      <translation>There is no room for the output.%1</translation>
    </message>
    <message>
      <source>この機能はサポートされていません。%1</source>
      <translation>This operation is not supported.%1</translation>
    </message>
    <message>
      <source>データの入出力に何らかのエラーが発生しました。%1</source>
      <translation>An input or output error occurred.%1</translation>
    </message>
    <message>
      <source>無効なストリームを使用しました。。%1</source>
      <translation>An invalid stream was used.%1</translation>
    </message>
    <message>
      <source>圧縮ライブラリの初期化に失敗しました。%1</source>
      <translation>The compression library could not be started.%1</translation>
    </message>
    <message>
      <source>データの圧縮に失敗しました。%1</source>
      <translation>The data could not be compressed.%1</translation>
    </message>
    <message>
      <source>データの展開に失敗しました。%1</source>
      <translation>The data could not be decompressed.%1</translation>
    </message>
    <message>
      <source>ディレクトリではありません。

%1</source>
      <translation>Not a folder.

%1</translation>
    </message>
    <message>
      <source>ディレクトリの作成に失敗しました。

%1</source>
      <translation>The folder could not be created.

%1</translation>
    </message>
    <message>
      <source>ディレクトリの削除に失敗しました。

%1</source>
      <translation>The folder could not be removed.

%1</translation>
    </message>
    <message>
      <source>ファイルの削除に失敗しました。

%1</source>
      <translation>The file could not be deleted.

%1</translation>
    </message>
    <message>
      <source>テンポラリディレクトリの作成に失敗しました。%1</source>
      <translation>The temporary folder could not be created.%1</translation>
    </message>
    <message>
      <source>親ディレクトリは存在しません。%1</source>
      <translation>The parent folder does not exist.%1</translation>
    </message>
    <message>
      <source>ファイル名が正しくありません。

%1</source>
      <translation>The file name is not valid.

%1</translation>
    </message>
    <message>
      <source>ファイルではありません。

%1</source>
      <translation>Not a file.

%1</translation>
    </message>
    <message>
      <source>出力先がファイルではありません。

%1</source>
      <translation>The output is not a file.

%1</translation>
    </message>
    <message>
      <source>出力先のファイルに書き込めません。

%1</source>
      <translation>The output file cannot be written.

%1</translation>
    </message>
    <message>
      <source>出力先が入力ファイルと同じです。

%1</source>
      <translation>The output is one of the files to print.

%1</translation>
    </message>
    <message>
      <source>イメージの大きさが正しくありません(%1x%2)</source>
      <translation>The image size is not valid (%1x%2).</translation>
    </message>
    <message>
      <source>イメージの色数が正しくありません(%1色)</source>
      <translation>The number of colours is not valid (%1 colours).</translation>
    </message>
    <message>
      <source>非対応のイメージデータです(%1bpp))</source>
      <translation>This kind of image is not supported (%1 bpp).</translation>
    </message>
    <message>
      <source>プラグインが見つかりません。

%1</source>
      <translation>Plug-in not found.

%1</translation>
    </message>
    <message>
      <source>プラグインが正しくありません。

%1</source>
      <translation>The plug-in is not valid.

%1</translation>
    </message>
    <message>
      <source>%1 個のファイルを登録</source>
      <translation>Files registered: %1</translation>
    </message>
    <message>
      <source>ヘルプファイルが見つかりません。

%1</source>
      <translation>The help file was not found.

%1</translation>
    </message>
    <message>
      <source>ヘルプを表示できませんでした。

%1</source>
      <translation>The help could not be shown.

%1</translation>
    </message>
    <message>
      <source>印刷しています (%1 / %2)：%3</source>
      <translation>Printing (%1 of %2): %3</translation>
    </message>
    <message>
      <source>ファイルを登録しています：%1</source>
      <translation>Adding files: %1</translation>
    </message>
    <message>
      <source>--%1: 値を指定して下さい（--%1=…）。</source>
      <translation>--%1: needs a value (--%1=...).</translation>
    </message>
    <message>
      <source>--%1: 値は指定できません。</source>
      <translation>--%1: takes no value.</translation>
    </message>
    <message>
      <source>--%1: 1x1, 2x1, 2x2, 4x2, 4x4, 8x4, 8x8 のいずれかを指定して下さい。</source>
      <translation>--%1: expects 1x1, 2x1, 2x2, 4x2, 4x4, 8x4 or 8x8.</translation>
    </message>
    <message>
      <source>--%1: 0から30までのミリ数を 左,右,上,下 の順に4つ指定して下さい。</source>
      <translation>--%1: expects four whole millimetres 0 to 30 as L,R,T,B.</translation>
    </message>
    <message>
      <source>--%1: 1から16までのポイント数を指定して下さい。</source>
      <translation>--%1: expects a whole number of points from 1 to 16.</translation>
    </message>
    <message>
      <source>--%1: under か over を指定して下さい。</source>
      <translation>--%1: expects under or over.</translation>
    </message>
    <message>
      <source>--%1: ignore, white, black のいずれかを指定して下さい。</source>
      <translation>--%1: expects ignore, white or black.</translation>
    </message>
    <message>
      <source>--%1: A4, A3, A5, B5, Letter, Legal のいずれかを指定して下さい。</source>
      <translation>--%1: expects A4, A3, A5, B5, Letter or Legal.</translation>
    </message>
    <message>
      <source>%1: 知らないスイッチは無視します（ファイルなら ./%1 か -- の後に指定して下さい）。</source>
      <translation>%1: unknown switch ignored (for a file, write ./%1 or put it after --).</translation>
    </message>
    <message>
      <source>成功</source>
      <translation>Printed</translation>
    </message>
    <message>
      <source>不明</source>
      <translation>Unknown</translation>
    </message>
    <message>
      <source>印刷可能なファイルが指定されていません。</source>
      <translation>No printable files were given.</translation>
    </message>
    <message>
      <source>プリンタの準備が出来ていません。</source>
      <translation>The printer is not ready.</translation>
    </message>
    <message>
      <source>プリンタが一時停止しているため、印刷ジョブは受け付けられましたが保留されています。</source>
      <translation>The printer is paused: the job was accepted and is held until it resumes.</translation>
    </message>
    <message>
      <source>ウィンドウの作成に失敗しました。</source>
      <translation>The window could not be created.</translation>
    </message>
    <message>
      <source>印刷の準備に失敗しました。</source>
      <translation>Printing could not be prepared.</translation>
    </message>
    <message>
      <source>選択されているファイルをリストから削除します。</source>
      <translation>The selected files will be removed from the list.</translation>
    </message>
    <message>
      <source>印刷を中止して終了しますか？</source>
      <translation>Stop printing and quit?</translation>
    </message>
    <message>
      <source>ファイルリストをクリアします。</source>
      <translation>The file list will be cleared.</translation>
    </message>
    <message>
      <source>リストの追加に失敗しました。</source>
      <translation>The file could not be added to the list.</translation>
    </message>
    <message>
      <source>ディレクトリの読み込みに失敗しました。</source>
      <translation>The folder could not be read.</translation>
    </message>
    <message>
      <source>通常のファイルではないため読み込めません。</source>
      <translation>Not a regular file: it cannot be read.</translation>
    </message>
    <message>
      <source>エラー [ヴェロキン]</source>
      <translation>Error [Velloquin]</translation>
    </message>
    <message>
      <source>確認 [ヴェロキン]</source>
      <translation>Confirm [Velloquin]</translation>
    </message>
    <message>
      <source>ヴェロキン</source>
      <translation>Velloquin</translation>
    </message>
    <message>
      <source>ファイル選択 [Velloquin]</source>
      <translation>Choose Files [Velloquin]</translation>
    </message>
    <message>
      <source>印刷を中止しました。</source>
      <translation>Printing was cancelled.</translation>
    </message>
    <message>
      <source>--output と --printer は同時に指定できません。</source>
      <translation>--output and --printer cannot be given together.</translation>
    </message>
    <message>
      <source>詳しくは velloquin --help をご覧下さい。</source>
      <translation>Try 'velloquin --help'.</translation>
    </message>
    <message>
      <source>使い方: velloquin [スイッチ]... [--] [ファイル|フォルダ]...
画像ファイルを一枚の用紙に何枚かずつまとめて、プリンタまたはPDFファイルに印刷します。

  --direct             ウィンドウを表示せずに印刷して終了します
  --output=FILE.pdf    プリンタの代わりにPDFファイルに印刷します
  --paper=PAPER        PDFファイルの用紙: A4（既定）, A3, A5, B5（JIS）, Letter, Legal
  --printer=NAME       標準のプリンタの代わりにこのCUPSプリンタで印刷します
  --preview            印刷プレビューだけを開き、閉じると終了します
  --list               印刷するファイルの一覧を表示して終了します
                       （名前、種類、サイズ、画像サイズ、パスをタブ区切りで）
  --help               このヘルプを表示して終了します
  --version            バージョンを表示して終了します

この実行だけの設定（保存されません。--direct、--preview、--list で使えます）:
  --layout=LAYOUT      用紙の画像の数: 1x1, 2x1, 2x2, 4x2, 4x4, 8x4, 8x8
  --margins=L,R,T,B    余白（ミリ、各0から30）
  --captions[=PLACE]   ファイル名を画像の下 (under、既定) か上 (over) に印刷します
  --font-size=N        ファイル名の大きさ（ポイント、1から16）
  --trim               画像を切り詰めて枠いっぱいに印刷します
  --no-rotate          画像を枠の向きに合わせて回転しません
  --alpha=MODE         透明部分の扱い: ignore（無視）, white（白に合成）, black（黒に合成）
  --accept=PATTERNS    フォルダから登録するファイル（例 "*.PNG;*.JPG"）
  --keep               印刷したファイルをリストに残します

スイッチは "-" か "--" で始まり、"--" でスイッチが終わります。知らないスイッチは無視します。
終了コード: 0 全て印刷、1 印刷できないファイルがあった、2 何も印刷できなかった。
</source>
      <translation>Usage: velloquin [SWITCHES] [--] [FILE|FOLDER]...
Print image files several to a sheet, on a printer or into a PDF file.

  --direct             print the files without showing the window, then end
  --output=FILE.pdf    print into a PDF file instead of a printer
  --paper=PAPER        a PDF file's sheet: A4 (default), A3, A5, B5 (JIS), Letter, Legal
  --printer=NAME       print on this CUPS printer instead of the default one
  --preview            open the print preview alone; end when it closes
  --list               list the files that would be printed, then end
                       (name, kind, size, image size, path; tab-separated)
  --help               show this help, then end
  --version            show the version, then end

Settings for this run only (never saved; for --direct, --preview and --list):
  --layout=LAYOUT      1x1, 2x1, 2x2, 4x2, 4x4, 8x4 or 8x8 images per sheet
  --margins=L,R,T,B    page margins in millimetres, 0 to 30 each
  --captions[=PLACE]   print file names, under (default) or over the images
  --font-size=N        caption size in points, 1 to 16
  --trim               fill each cell, cutting the excess off
  --no-rotate          never turn images to their cell's orientation
  --alpha=MODE         transparency: ignore, white or black
  --accept=PATTERNS    files taken from folders, e.g. "*.PNG;*.JPG"
  --keep               keep printed files in the list, marked as printed

Switches begin with "-" or "--"; "--" ends them. Unknown switches are ignored.
Exit status: 0 all printed, 1 some files failed, 2 nothing could be printed.
</translation>
    </message>
    <message>
      <source>イメージの作成に失敗しました。</source>
      <translation>The image could not be created.</translation>
    </message>
    <message>
      <source>イメージの描画に失敗しました。</source>
      <translation>The image could not be drawn.</translation>
    </message>
    <message>
      <source>イメージデータが正しくありません。</source>
      <translation>The image data is not valid.</translation>
    </message>
    <message>
      <source>イメージの指定が正しくありません。</source>
      <translation>The image was not given correctly.</translation>
    </message>
    <message>
      <source>パレットが指定されていません。</source>
      <translation>The image has no palette.</translation>
    </message>
    <message>
      <source>非対応のイメージデータです。</source>
      <translation>This kind of image is not supported.</translation>
    </message>
    <message>
      <source>イメージの展開に失敗しました。</source>
      <translation>The image could not be decoded.</translation>
    </message>
    <message>
      <source>イメージの圧縮に失敗しました。</source>
      <translation>The image could not be compressed.</translation>
    </message>
    <message>
      <source>プラグインが一致しません。</source>
      <translation>The plug-in does not read this file.</translation>
    </message>
    <message>
      <source>展開可能なプラグインがありません。</source>
      <translation>No plug-in can read this file.</translation>
    </message>
    <message>
      <source>イメージの形式が一致しません</source>
      <translation>The image format does not match.</translation>
    </message>
    <message>
      <source>無効なイメージを使用しました。。</source>
      <translation>An invalid image was used.</translation>
    </message>
    <message>
      <source>イメージが大きすぎるため展開できません。</source>
      <translation>The image is too large to be decoded.</translation>
    </message>
    <message>
      <source>スプールに必要なメモリがありません。</source>
      <translation>There is not enough memory to spool the job.</translation>
    </message>
    <message>
      <source>スプールに必要なディスク領域がありません。</source>
      <translation>There is not enough disk space to spool the job.</translation>
    </message>
    <message>
      <source>印刷が中止されました。</source>
      <translation>Printing was stopped.</translation>
    </message>
    <message>
      <source>プリンターエラーが発生しました。</source>
      <translation>A printer error occurred.</translation>
    </message>
    <message>
      <source>文字が大きすぎます。</source>
      <translation>The captions are too large.</translation>
    </message>
    <message>
      <source>余白が大きすぎます。</source>
      <translation>The margins are too large.</translation>
    </message>
    <message>
      <source>データの印刷が出来ませんでした。</source>
      <translation>The image could not be printed.</translation>
    </message>
  </context>
  <context>
    <name>FileListModel</name>
    <message>
      <source>名前</source>
      <translation>Name</translation>
    </message>
    <message>
      <source>種類</source>
      <translation>Kind</translation>
    </message>
    <message>
      <source>サイズ</source>
      <translation>Size</translation>
    </message>
    <message>
      <source>画像サイズ</source>
      <translation>Image Size</translation>
    </message>
    <message>
      <source>結果</source>
      <translation>Result</translation>
    </message>
    <message>
      <source>パス</source>
      <translation>Path</translation>
    </message>
  </context>
</TS>
