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
      <source>シート設定(&amp;E)...</source>
      <translation>S&amp;heet Options...</translation>
    </message>
    <message>
      <source>並べ替え(&amp;O)</source>
      <translation>S&amp;ort</translation>
    </message>
    <message>
      <source>指定した順(&amp;G)</source>
      <translation>As &amp;Given</translation>
    </message>
    <message>
      <source>名前順(&amp;N)</source>
      <translation>By &amp;Name</translation>
    </message>
    <message>
      <source>撮影日時順(&amp;D)</source>
      <translation>By &amp;Date Taken</translation>
    </message>
    <message>
      <source>更新日時順(&amp;M)</source>
      <translation>By Date &amp;Modified</translation>
    </message>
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
    <name>gui::HelpWindow</name>
    <message>
      <source>ヘルプ</source>
      <translation>Help</translation>
    </message>
    <message>
      <source>戻る(&amp;B)</source>
      <translation>&amp;Back</translation>
    </message>
    <message>
      <source>進む(&amp;F)</source>
      <translation>&amp;Forward</translation>
    </message>
    <message>
      <source>目次(&amp;H)</source>
      <translation>&amp;Contents</translation>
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
      <source>シート設定(&amp;E)...</source>
      <translation>S&amp;heet Options...</translation>
    </message>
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
    <name>gui::SheetDialog</name>
    <message>
      <source>シート設定</source>
      <translation>Sheet options</translation>
    </message>
    <message>
      <source>見出し(&amp;C):</source>
      <translation>&amp;Caption:</translation>
    </message>
    <message>
      <source>ヘッダ(&amp;H):</source>
      <translation>&amp;Header:</translation>
    </message>
    <message>
      <source>フッタ(&amp;F):</source>
      <translation>&amp;Footer:</translation>
    </message>
    <message>
      <source>例:</source>
      <translation>Example:</translation>
    </message>
    <message>
      <source>画像の間隔(&amp;G):</source>
      <translation>&amp;Gap between pictures:</translation>
    </message>
    <message>
      <source>画像の解像度(&amp;R):</source>
      <translation>Picture &amp;resolution:</translation>
    </message>
    <message>
      <source>トンボを印刷する(&amp;K)</source>
      <translation>Print cut mar&amp;ks</translation>
    </message>
    <message>
      <source>（リストにファイルがありません）</source>
      <translation>(the list holds no files)</translation>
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
